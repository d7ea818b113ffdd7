// A capture test's own folder: a fresh temporary folder that is the host's
// current folder while the test runs (the image lies there, so a capture
// without a folder in its name, the default name's too, is written there),
// removed with everything in it afterwards.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

class CaptureInFolderTest : public testing::Test {
 protected:
  void SetUp() override {
    char Pattern[] = "/tmp/capture-folder-XXXXXX";
    ASSERT_NE(mkdtemp(Pattern), nullptr);
    Folder = Pattern;
    Before = std::filesystem::current_path();
    std::filesystem::current_path(Folder);
  }
  void TearDown() override {
    std::filesystem::current_path(Before);
    std::filesystem::remove_all(Folder);
  }

  std::filesystem::path Before;
  std::string Folder;
};
