// Windows Media profiles as the writer reads them: the first video stream's numbers, in UTF-16 or
// 8-bit text; profiles without a video stream or with numbers out of range are refused.
#include <gtest/gtest.h>

#include <string>

#include "platform/wmf/wm_writer.h"

namespace {

// Runs wmf::parse_profile on profile texts put together here from stream elements: one text must
// give the same numbers in both encodings, and each refused text must leave its own message in
// wmf::last_error. This helper makes the second encoding, little-endian UTF-16: the FF FE mark, a
// zero byte after each character and a two-byte terminator. Such widening holds for ASCII input
// only.
std::string utf16(const std::string& s) {
  std::string out = "\xFF\xFE";
  for (char c : s) {
    out.push_back(c);
    out.push_back('\0');
  }
  return out + std::string(2, '\0');
}

const std::string VIDEO = "{73646976-0000-0010-8000-00AA00389B71}";
const std::string AUDIO = "{73647561-0000-0010-8000-00AA00389B71}";

// The values go in as they are, without escaping or checking, so a case can pass a bitrate such as
// "12x" or "-5".
std::string stream(const std::string& type, const std::string& bitrate, const std::string& inner = "") {
  return "<streamconfig majortype=\"" + type + "\" bitrate=\"" + bitrate + "\">" + inner + "</streamconfig>";
}

TEST(WmWriterProfile, TheFirstVideoStreamGivesTheNumbers) {
  // The wanted stream stands between an audio stream and a second video stream, and its header
  // carries a dwbitrate of 1. Reading the wrong element would give 64000, 99000 or 1 in place of
  // 1500000.
  const std::string text = "<profile version=\"589824\" name=\"cap\">" + stream(AUDIO, "64000") +
                           stream(VIDEO, "1500000",
                                  "<videomediaprops maxkeyframespacing=\"20000000\" quality=\"75\"/>"
                                  "<wmmediatype><videoinfoheader dwbitrate=\"1\" avgtimeperframe=\"400000\">"
                                  "</videoinfoheader></wmmediatype>") +
                           stream(VIDEO, "99000") + "</profile>";
  for (const std::string& form : {text, utf16(text)}) {
    wmf::VideoProfile p;
    ASSERT_TRUE(wmf::parse_profile(form, &p)) << wmf::last_error();
    EXPECT_EQ(p.name, "cap");
    EXPECT_EQ(p.bitrate, 1500000u);
    EXPECT_EQ(p.keyframe_spacing, 20000000);
    EXPECT_EQ(p.time_per_frame, 400000);
  }
  // Without the optional elements: the encoder's key frames, 30 frames a second.
  wmf::VideoProfile p;
  // Names in other letter case and values in single quotes must be read as well.
  ASSERT_TRUE(
      wmf::parse_profile("<PROFILE><StreamConfig MajorType='" + VIDEO + "' BitRate='800000'/></PROFILE>", &p))
      << wmf::last_error();
  EXPECT_EQ(p.bitrate, 800000u);
  EXPECT_EQ(p.keyframe_spacing, 0);
  // One thirtieth of a second in units of 100 ns: 10000000 / 30, rounded down.
  EXPECT_EQ(p.time_per_frame, 333333);
}

TEST(WmWriterProfile, ProfilesWithoutAUsableVideoStreamAreRefused) {
  struct Case {
    std::string text;
    const char* error;
  } cases[] = {
      {"", "no <profile> element"},
      {"<profiles></profiles>", "no <profile> element"},
      {"<profile>" + stream(AUDIO, "64000") + "</profile>", "no video stream"},
      {"<profile>" + stream(VIDEO, "12x") + "</profile>",
       "the video stream's bitrate is missing or out of range"},
      {"<profile>" + stream(VIDEO, "-5") + "</profile>",
       "the video stream's bitrate is missing or out of range"},
      {"<profile>" + stream(VIDEO, "100000", "<videomediaprops maxkeyframespacing=\"-1\"/>") + "</profile>",
       "the video stream's key-frame spacing is out of range"},
      {"<profile>" + stream(VIDEO, "100000", "<videoinfoheader avgtimeperframe=\"0\"/>") + "</profile>",
       "the video stream's frame time is out of range"},
  };
  for (const Case& c : cases) {
    wmf::VideoProfile p;
    EXPECT_FALSE(wmf::parse_profile(c.text, &p)) << c.text;
    EXPECT_EQ(wmf::last_error(), c.error) << c.text;
  }
}

}  // namespace
