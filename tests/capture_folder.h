// A capture test's own folder: a fresh temporary folder that is the host's
// current folder while the test runs (the image lies there, so a capture
// without a folder in its name, the default name's too, is written there),
// removed with everything in it afterwards; and a run of the capture there.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "host/host_image_runs.h"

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

  // One run of the capture on the world Scenario, held to query operations.
  HOST_RUN_RESULT Run(std::vector<std::string> Args, const std::string& Scenario) {
    HOST_RUN_REQUEST Request;
    Request.ScenarioText = Scenario;
    Request.Args = std::move(Args);
    Request.QueryOnly = true;
    return HostRunCapture(Request);
  }

  std::filesystem::path Before;
  std::string Folder;
};
