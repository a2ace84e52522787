// What mtools says about a directory of an image: the entries of mdir -a
// (names upper-cased, as mtools keeps lower-case bits) and the attribute
// letters of mattrib.
#pragma once

#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "fat_test_image.h"

struct FatOracleEntry {
  bool directory = false;
  std::uint32_t size = 0;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0;
  std::string attributes;  // letters of mattrib: A, H, R, S
};

inline std::string fatUpper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// The entries of directory `dir` ("::/" or "::/SUB") by upper-case DOS name.
inline std::map<std::string, FatOracleEntry> fatOracleList(const std::string& image, const std::string& dir) {
  std::map<std::string, FatOracleEntry> out;
  std::string text;
  fatRun("mdir -a -i " + fatQuote(image) + " " + fatQuote(dir), &text);
  static const std::regex line(R"(^(.{8}) (.{3}) +(<DIR>|\d+) +(\d{4})-(\d\d)-(\d\d) +(\d+):(\d\d))");
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) {
    std::smatch m;
    if (!std::regex_search(l, m, line)) continue;
    std::string stem = m[1].str(), ext = m[2].str();
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    while (!ext.empty() && ext.back() == ' ') ext.pop_back();
    const std::string name = fatUpper(ext.empty() ? stem : stem + "." + ext);
    FatOracleEntry e;
    e.directory = m[3].str() == "<DIR>";
    e.size = e.directory ? 0 : static_cast<std::uint32_t>(std::stoul(m[3].str()));
    e.year = std::stoi(m[4].str());
    e.month = std::stoi(m[5].str());
    e.day = std::stoi(m[6].str());
    e.hour = std::stoi(m[7].str());
    e.minute = std::stoi(m[8].str());
    out[name] = e;
  }
  // mattrib names the entries by their long names where they have one, so
  // its letters are taken per short name through mdir's order.
  for (auto& [name, e] : out) {
    if (name == "." || name == "..") continue;
    std::string attrs;
    const std::string target = (dir.back() == '/' ? dir : dir + "/") + name;
    fatRun("mattrib -i " + fatQuote(image) + " " + fatQuote(target), &attrs);
    const std::size_t colons = attrs.find("::");
    for (char c : attrs.substr(0, colons))
      if (c != ' ') e.attributes += c;
  }
  return out;
}

// The content of a file of the image, as mtools reads it.
inline bool fatOracleContent(const std::string& image, const std::string& file, std::string& content) {
  return fatRun("mcopy -n -i " + fatQuote(image) + " " + fatQuote(file) + " - 2>/dev/null", &content) == 0;
}

// The free bytes that mdir reports.
inline std::uint64_t fatOracleFreeBytes(const std::string& image) {
  std::string text;
  fatRun("mdir -i " + fatQuote(image) + " ::/", &text);
  std::smatch m;
  if (!std::regex_search(text, m, std::regex(R"(([\d ]+) bytes free)"))) return 0;
  std::string digits;
  for (char c : m[1].str())
    if (c != ' ') digits += c;
  return std::stoull(digits);
}
