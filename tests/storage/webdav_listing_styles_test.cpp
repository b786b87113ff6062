// Folder listings in the styles real WebDAV servers answer: each style of the same folder
// ("liste" below the base address, with a file "Datei mit ü.swf" and a folder "Unter Ordner
// ä") gives the same entries in every listing mode. The answers of Apache, nginx, lighttpd
// and rclone were recorded from the test servers (tests/data/webdav); the others are written
// by hand after what other servers send.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/connection_webdav.h"
#include "support/temp_tree.h"

namespace qb {
namespace {

constexpr const char* kBase = "http://127.0.0.1:8080/dav/";

std::string Recorded(const std::string& server) {
  return test::ReadWholeFile(std::string(QUILLBANK_SOURCE_DIR) + "/tests/data/webdav/" + server +
                             ".xml");
}

// One answer of three responses (the folder, the file, the sub-folder) around the given
// pieces: `open` and `close` wrap everything, `href` makes an href element of a path
// below "/dav/liste/", `folder` and `file` are the resource types.
struct Style {
  std::string open, close;
  std::string (*href)(const std::string& path);
  std::string folder, file;
  std::string response = "response";
};

std::string Compose(const Style& s) {
  auto response = [&](const std::string& path, const std::string& type) {
    return "<" + s.response + ">" + s.href(path) + "<propstat><prop><resourcetype>" + type +
           "</resourcetype></prop></propstat></" + s.response + ">";
  };
  return s.open + response("", s.folder) + response("Datei%20mit%20%C3%BC.swf", s.file) +
         response("Unter%20Ordner%20%C3%A4/", s.folder) + s.close;
}

struct StyleCase {
  std::string name;
  std::string answer;
};

std::vector<StyleCase> Styles() {
  std::vector<StyleCase> cases;
  for (const char* server : {"apache", "nginx", "lighttpd", "rclone"})
    cases.push_back({server, Recorded(server)});
  // The default namespace, no prefix at all.
  cases.push_back(
      {"DefaultNamespace",
       Compose({"<?xml version=\"1.0\"?><multistatus xmlns=\"DAV:\">", "</multistatus>",
                [](const std::string& p) { return "<href>/dav/liste/" + p + "</href>"; },
                "<collection/>", ""})});
  // Lower-case prefix, a blank before "/>" and line breaks inside the elements.
  cases.push_back({"BlanksAndLineBreaks",
                   "<d:multistatus xmlns:d=\"DAV:\">\n"
                   "<d:response>\n <d:href>\n  /dav/liste/\n </d:href>\n <d:propstat><d:prop>\n"
                   "  <d:resourcetype>\n   <d:collection />\n  </d:resourcetype>\n"
                   " </d:prop></d:propstat>\n</d:response>\n"
                   "<d:response>\n <d:href>/dav/liste/Datei%20mit%20%c3%bc.swf</d:href>\n"
                   " <d:propstat><d:prop><d:resourcetype /></d:prop></d:propstat>\n</d:response>\n"
                   "<d:response>\n <d:href>/dav/liste/Unter%20Ordner%20%C3%A4/</d:href>\n"
                   " <d:propstat><d:prop><d:resourcetype><d:collection /></d:resourcetype></d:prop>"
                   "</d:propstat>\n</d:response>\n</d:multistatus>"});
  // Absolute URLs with scheme and host.
  cases.push_back({"AbsoluteUrls", Compose({"<D:multistatus xmlns:D=\"DAV:\">", "</D:multistatus>",
                                            [](const std::string& p) {
                                              return "<D:href>http://127.0.0.1:8080/dav/liste/" +
                                                     p + "</D:href>";
                                            },
                                            "<D:collection/>", "", "D:response"})});
  // References relative to the folder asked for.
  cases.push_back(
      {"RelativeReferences", Compose({"<D:multistatus xmlns:D=\"DAV:\">", "</D:multistatus>",
                                      [](const std::string& p) {
                                        return "<D:href>" + (p.empty() ? "./" : p) + "</D:href>";
                                      },
                                      "<D:collection/>", "", "D:response"})});
  // Names written as they are, not percent-encoded; another prefix.
  cases.push_back(
      {"NotEncoded",
       "<ns0:multistatus xmlns:ns0=\"DAV:\">"
       "<ns0:response><ns0:href>/dav/liste/</ns0:href><ns0:propstat><ns0:prop><ns0:resourcetype>"
       "<ns0:collection/></ns0:resourcetype></ns0:prop></ns0:propstat></ns0:response>"
       "<ns0:response><ns0:href>/dav/liste/Datei mit ü.swf</ns0:href><ns0:propstat><ns0:prop>"
       "<ns0:resourcetype/></ns0:prop></ns0:propstat></ns0:response>"
       "<ns0:response><ns0:href>/dav/liste/Unter Ordner ä/</ns0:href><ns0:propstat><ns0:prop>"
       "<ns0:resourcetype><ns0:collection/></ns0:resourcetype></ns0:prop></ns0:propstat>"
       "</ns0:response></ns0:multistatus>"});
  return cases;
}

class ListingStyleTest : public ::testing::TestWithParam<StyleCase> {};

TEST_P(ListingStyleTest, GivesTheSameEntriesInEveryMode) {
  const std::string& answer = GetParam().answer;
  ASSERT_FALSE(answer.empty()) << "no recorded answer";
  const struct {
    tListMode mode;
    std::vector<std::string> entries;
  } expected[] = {
      {kListAll, {"liste/", "liste/Datei mit ü.swf", "liste/Unter Ordner ä/"}},
      {kListFolders, {"Unter Ordner ä"}},
      {kListFiles, {"liste/Datei mit ü.swf"}},
      {kListObjects, {"liste/Datei mit ü.swf"}},
  };
  for (const auto& e : expected) {
    std::vector<std::string> entries;
    ReadFolderListing(answer, kBase, "liste", e.mode, entries);
    EXPECT_EQ(entries, e.entries) << "mode " << int(e.mode);
  }
}

INSTANTIATE_TEST_SUITE_P(Styles, ListingStyleTest, ::testing::ValuesIn(Styles()),
                         [](const auto& param) { return param.param.name; });

}  // namespace
}  // namespace qb
