// Locale-independent numbers, string lists and memory streams.
#include <gtest/gtest.h>

#include <clocale>

#include "platform/core/Exception.h"
#include "platform/core/Text.h"
#include "support/TempDir.h"

namespace {

TEST(Numbers, RoundTripAndIgnoreTheLocale) {
    const char* old = std::setlocale(LC_ALL, nullptr);
    std::string saved = old ? old : "C";
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8"); // may be absent; the test holds either way
    EXPECT_EQ(fw::FloatToStr(0.5), "0.5");
    EXPECT_EQ(fw::SingleToStr(0.3f), "0.3");
    EXPECT_EQ(fw::StrToFloat(" 1.25 "), 1.25);
    EXPECT_EQ(fw::StrToFloat("-2e3"), -2000.0);
    for (double v : {0.1, 1.0 / 3.0, 6.01, -1e-300, 123456789.125})
        EXPECT_EQ(fw::StrToFloat(fw::FloatToStr(v)), v);
    std::setlocale(LC_ALL, saved.c_str());
}

TEST(Numbers, MalformedTextRaisesConvertErrorNamingIt) {
    for (const char* bad : {"", "1,5", "abc", "1.5x", "--1", "0x"}) {
        try {
            fw::StrToFloat(bad);
            ADD_FAILURE() << "accepted " << bad;
        } catch (const fw::ConvertError& e) {
            EXPECT_NE(std::string(e.what()).find(std::string("\"") + bad + "\""), std::string::npos);
        }
    }
    EXPECT_THROW(fw::StrToInt("12.5"), fw::ConvertError);
    EXPECT_THROW(fw::StrToInt("99999999999999999999"), fw::ConvertError);
}

TEST(Numbers, Integers) {
    EXPECT_EQ(fw::StrToInt("0xFFDDDD"), 0xFFDDDD);
    EXPECT_EQ(fw::StrToInt("$ff"), 255);
    EXPECT_EQ(fw::StrToInt("-42"), -42);
    EXPECT_EQ(fw::IntToHex(0x8000, 6), "008000");
}

TEST(StringList, NameValueLookupAndCrLfText) {
    fw::StringList l;
    l.SetText("a=1\nB=two\r\nplain\rlast");
    ASSERT_EQ(l.Count(), 4);
    EXPECT_EQ(l.Values("b"), "two");
    EXPECT_EQ(l.Values("missing"), "");
    EXPECT_EQ(l[2], "plain");
    l.SetValue("a", "9");
    l.SetValue("c", "3");
    l.SetValue("plain", "");
    EXPECT_EQ(l.Text(), "a=9\r\nB=two\r\nplain\r\nlast\r\nc=3\r\n");
    EXPECT_THROW(l[10], fw::Exception);
    l.SetValue("B", "");
    EXPECT_EQ(l.IndexOfName("b"), -1);
}

TEST(Files, ExistenceAndErrorsNameTheFile) {
    orvtest::TempDir dir;
    EXPECT_FALSE(fw::FileExists(dir.File("none.txt")));
    EXPECT_FALSE(fw::FileExists(dir.Path())); // a folder is not a file
    fw::StringList l;
    l.Add("x");
    l.SaveToFile(dir.File("a.txt"));
    EXPECT_TRUE(fw::FileExists(dir.File("a.txt")));
    try {
        l.LoadFromFile(dir.File("none.txt"));
        ADD_FAILURE();
    } catch (const fw::Exception& e) {
        EXPECT_NE(std::string(e.what()).find("none.txt"), std::string::npos);
    }
}

TEST(MemoryStream, ReadWriteAndPosition) {
    fw::MemoryStream s;
    s.WriteString("hello");
    s.SetPosition(1);
    char buf[8] = {};
    EXPECT_EQ(s.Read(buf, 8), 4u);
    EXPECT_STREQ(buf, "ello");
    s.SetPosition(99);
    EXPECT_EQ(s.Position(), 5);
    s.SetSize(2);
    EXPECT_EQ(s.AsString(), "he");
}

} // namespace
