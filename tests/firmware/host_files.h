// Whole-file reads and writes for the firmware tests' host programs.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

inline bool ReadHostFile(const std::string& Path, std::string& Text) {
  std::ifstream In(Path, std::ios::binary);
  if (!In) {
    return false;
  }
  std::ostringstream Content;
  Content << In.rdbuf();
  Text = Content.str();
  return true;
}

inline bool WriteHostFile(const std::string& Path, const std::string& Text) {
  std::ofstream Out(Path, std::ios::binary);
  Out << Text;
  return static_cast<bool>(Out);
}
