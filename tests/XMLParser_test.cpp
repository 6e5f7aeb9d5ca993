// The tolerant XML parser: event sequences for the markup it meets (a table),
// progress, the stack of open tags across runs, handler requests (CloseMode),
// handler faults, files, a scene document, large and garbage input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "XMLParser.h"
#include "platform/core/Exception.h"
#include "support/TempDir.h"

namespace {

// Control characters shown readably in the logs.
std::string Visible(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '\r') out += "\\r";
        else if (c == '\n') out += "\\n";
        else out += c;
    }
    return out;
}

// Binds every event of a parser and logs it as text:
//   name:<Name>  param:<Name>:<last ParamList entry>  tag:<Name>@<Level>[<Params>]
//   value:<Name>:<Value>  end:<Name>@<Level>  comment:<S>  special:<S>
// Progress values go to their own list. Each tag event also checks that it
// receives the parser's innermost tag.
struct Recorder {
    TXMLParser& parser;
    std::vector<std::string> log;
    std::vector<double> progress;
    bool headMismatch = false;

    explicit Recorder(TXMLParser& p) : parser(p) {
        p.OnTagName = [this](TXMLTag& t) { Check(t); log.push_back("name:" + t.Name); };
        p.OnParam = [this](TXMLTag& t) {
            Check(t);
            const int n = parser.ParamList.Count();
            log.push_back("param:" + t.Name + ":" + (n > 0 ? Visible(parser.ParamList[n - 1]) : "<none>"));
        };
        p.OnTag = [this](TXMLTag& t) {
            Check(t);
            std::string params = t.Params;
            std::replace(params.begin(), params.end(), '\n', '|');
            params.erase(std::remove(params.begin(), params.end(), '\r'), params.end());
            log.push_back("tag:" + t.Name + "@" + std::to_string(t.Level) + "[" + params + "]");
        };
        p.OnValue = [this](TXMLTag& t) { Check(t); log.push_back("value:" + t.Name + ":" + Visible(t.Value)); };
        p.OnEndTag = [this](TXMLTag& t) {
            Check(t);
            log.push_back("end:" + t.Name + "@" + std::to_string(t.Level));
        };
        p.OnComment = [this](const std::string& s) { log.push_back("comment:" + s); };
        p.OnSpecial = [this](const std::string& s) { log.push_back("special:" + s); };
        p.OnProgress = [this](double v) { progress.push_back(v); };
    }
    void Check(TXMLTag& t) {
        if (&t != &parser.Head()) headMismatch = true;
    }
};

// Parses text through the buffer, as the exchange hands over its documents.
void ParseText(TXMLParser& p, const std::string& text, fw::Persistent* data = nullptr) {
    p.Buffer.Clear();
    p.Buffer.WriteString(text);
    p.execute(data);
}

std::string Fixture(const std::string& name) {
    return std::string(ORVANE_SOURCE_DIR) + "/tests/data/xml/" + name;
}

// [SECTION] Event sequences

struct EventCase {
    const char* name;
    const char* text;
    std::vector<std::string> events;
    int depthAfter;   // open tags left above the root tag
};

const EventCase kEventCases[] = {
    {"ElementWithParametersAndText", "<a b=\"1\" c=\"2\">x</a>",
     {"name:a", "param:a:b=1", "param:a:c=2", "param:a:c=2", "tag:a@1[b=1|c=2|c=2|]", "value:a:x", "end:a@1"}, 0},
    {"ParametersOnNewLines", "<a b=\"1\"\r\n c=\"2\"\r\n d=\"3\">",
     {"name:a", "param:a:b=1", "param:a:c=2", "param:a:d=3", "param:a:d=3", "tag:a@1[b=1|c=2|d=3|d=3|]"}, 1},
    {"NestedTextOverwritesParentValue", "<a>x<b>y</b>z</a>",
     {"name:a", "tag:a@1[]", "value:a:x", "name:b", "tag:b@2[]", "value:b:y", "end:b@2", "value:a:z", "end:a@1"}, 0},
    {"SelfClosingWithParameter", "<r k=\"v\"/>",
     {"name:r", "param:r:k=v", "param:r:k=v", "tag:r@1[k=v|k=v|]", "end:r@1"}, 0},
    {"SelfClosingBareIsNeverNamed", "<r/>", {"end:@1"}, 0},
    {"BlankBeforeCloseRaisesNoTag", "<a >x</a>", {"name:a", "value:a:x", "end:a@1"}, 0},
    {"BlankAfterLastParameterRaisesNoTag", "<a b=\"1\" ></a>",
     {"name:a", "param:a:b=1", "value:a:", "end:a@1"}, 0},
    {"GreaterThanInsideQuotesEndsTag", "<a b=\"1>x</a>",
     {"name:a", "param:a:b=1", "tag:a@1[b=1|]", "value:a:x", "end:a@1"}, 0},
    {"SlashInsideQuotesEndsTag", "<a href=\"x/y\">",
     {"name:a", "param:a:href=x", "tag:a@1[href=x|]", "end:a@1"}, 0},
    {"CommentDropsLoneGreaterThan", "<!-- a -> b -->", {"comment:<!-- a - b -->"}, 0},
    {"CommentNeedsTwoDashes", "<!-->x---->", {"comment:<!--x---->"}, 0},
    {"CommentInsideElement", "<a><!--c--></a>",
     {"name:a", "tag:a@1[]", "value:a:", "comment:<!--c-->", "value:a:", "end:a@1"}, 0},
    {"XmlDeclaration", "<?xml version=\"1.0\"?>", {"special:<?xml version=\"1.0\"?>", "end:@1"}, 0},
    {"TextAfterDeclarationGoesToRoot", "<?x?>t<r/>", {"special:<?x?>", "end:@1", "value::t", "end:@1"}, 0},
    // A declaration pushes nothing, so it pops nothing either.
    {"DoctypeLeavesElementsOpen", "<a><!DOCTYPE a><b/></a>",
     {"name:a", "tag:a@1[]", "value:a:", "special:<!DOCTYPE a>", "value:a:", "end:@2", "value:a:", "end:a@1"}, 0},
    {"ExtraEndTagsHitTheRoot", "</x></y>", {"end:@0", "end:@0"}, 0},
    {"EndTagNameIsNotCompared", "<a><b></a>",
     {"name:a", "tag:a@1[]", "value:a:", "name:b", "tag:b@2[]", "value:b:", "end:b@2"}, 1},
    {"EmptyMarkup", "<>", {"name:", "tag:@1[]"}, 1},
    {"UnterminatedComment", "<a><!-- never", {"name:a", "tag:a@1[]", "value:a:"}, 1},
    {"UnterminatedQuote", "<a b=\"1 c=2", {"name:a"}, 1},
    {"TextOutsideElementsIgnored", "junk > / \" text", {}, 0},
};

void PrintTo(const EventCase& c, std::ostream* os) { *os << c.name; }

class XMLParserEvents : public testing::TestWithParam<EventCase> {};

TEST_P(XMLParserEvents, RaisesTheTableSequence) {
    const EventCase& c = GetParam();
    TXMLParser p(nullptr);
    Recorder r(p);
    ParseText(p, c.text);
    EXPECT_EQ(r.log, c.events) << Visible(c.text);
    EXPECT_EQ(p.Depth(), c.depthAfter);
    EXPECT_FALSE(r.headMismatch);
    EXPECT_EQ(p.Buffer.Size(), 0);
    EXPECT_EQ(p.ParamList.Count(), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, XMLParserEvents, testing::ValuesIn(kEventCases),
                         [](const testing::TestParamInfo<EventCase>& info) { return std::string(info.param.name); });

TEST(XMLParser, ParamListHoldsTheStartTagsEntriesDuringOnTag) {
    TXMLParser p(nullptr);
    std::vector<std::string> seen;
    p.OnTag = [&](TXMLTag& t) {
        seen.push_back(t.Name + ":" + p.ParamList.Values("NAME") + "," + p.ParamList.Values("kind") + "," +
                       std::to_string(p.ParamList.Count()));
    };
    ParseText(p, "<L name=\"Light1\" Kind=\"lkSpot\"><M name=\"m\"/></L>");
    EXPECT_EQ(seen, (std::vector<std::string>{"L:Light1,lkSpot,3", "M:m,,2"}));
}

// [SECTION] Progress

TEST(XMLParser, EmptyFileReportsProgressZeroOnly) {
    orvtest::TempDir dir;
    orvtest::WriteFile(dir.File("empty.xml"), "");
    TXMLParser p(nullptr);
    Recorder r(p);
    p.FileName = dir.File("empty.xml");
    p.execute(nullptr);
    EXPECT_TRUE(r.log.empty());
    EXPECT_EQ(r.progress, std::vector<double>{0.0});
}

TEST(XMLParser, ProgressEvery2000CharactersAndAtTheEnd) {
    struct Case { int length; std::vector<double> expected; };
    const Case cases[] = {
        {1999, {1999.0 / 2000}},
        {2000, {2000.0 / 2001, 2000.0 / 2001}},
        {4001, {2000.0 / 4002, 4000.0 / 4002, 4001.0 / 4002}},
    };
    for (const Case& c : cases) {
        std::string doc = "<a>" + std::string(static_cast<size_t>(c.length - 7), 'x') + "</a>";
        TXMLParser p(nullptr);
        Recorder r(p);
        ParseText(p, doc);
        EXPECT_EQ(r.progress, c.expected) << c.length;
        EXPECT_EQ(r.log.back(), "end:a@1");
    }
}

TEST(XMLParser, ZeroByteEndsParsing) {
    TXMLParser p(nullptr);
    Recorder r(p);
    ParseText(p, std::string("<a>\0<b>", 7));
    EXPECT_EQ(r.log, (std::vector<std::string>{"name:a", "tag:a@1[]"}));
    EXPECT_EQ(r.progress, std::vector<double>{3.0 / 8});
    EXPECT_EQ(p.Buffer.Size(), 0);
}

// [SECTION] Stack of open tags

TEST(XMLParser, DataGoesToTheInnermostTagAndHandlersPassItDown) {
    fw::Persistent scene, light;
    TXMLParser p(nullptr);
    std::vector<std::string> seen;
    p.OnTag = [&](TXMLTag& t) {
        ASSERT_NE(t.Parent, nullptr);
        EXPECT_EQ(t.Level, t.Parent->Level + 1);
        t.Data = t.Name == "L" ? &light : t.Parent->Data;
        seen.push_back(t.Name + (t.Parent->Data == &scene ? "<scene" : t.Parent->Data == &light ? "<light" : "<?"));
    };
    ParseText(p, "<R><L><C/><C k=\"1\"/></L><N></N></R>", &scene);
    EXPECT_EQ(seen, (std::vector<std::string>{"R<scene", "L<scene", "C<light", "N<scene"}));
    EXPECT_EQ(p.Depth(), 0);
    EXPECT_EQ(p.Head().Data, &scene);
    EXPECT_EQ(p.Head().Parent, nullptr);
}

TEST(XMLParser, UnclosedTagsStayForTheNextRun) {
    fw::Persistent first, second;
    TXMLParser p(nullptr);
    Recorder r(p);
    ParseText(p, "<a><b", &first);   // cut inside a tag name
    EXPECT_EQ(p.Depth(), 2);
    EXPECT_EQ(p.Head().Level, 2);
    EXPECT_EQ(p.Head().Parent->Name, "a");

    r.log.clear();
    fw::Persistent* parentData = nullptr;   // the parent is popped later in the run
    p.OnTag = [&](TXMLTag& t) { parentData = t.Parent->Data; };
    ParseText(p, "<c></c></b>", &second);
    // The cut name does not leak into the next run's first tag.
    EXPECT_EQ(r.log, (std::vector<std::string>{"name:c", "value:c:", "end:c@3", "value::", "end:@2"}));
    EXPECT_EQ(parentData, &second);
    EXPECT_EQ(p.Depth(), 1);
}

TEST(XMLParser, HandlerRequests) {
    struct Case {
        const char* name;
        const char* text;
        bool fromEndTag;     // set by the first OnEndTag of the target, else by its OnTag
        int32_t mode;
        std::vector<std::string> events;
        int depthAfter;
    };
    const Case cases[] = {
        {"NeverPop", "<a><b></b></a>", true, 2,
         {"tag:a@1[]", "tag:b@2[]", "end:b@2", "end:b@2"}, 1},
        // A start tag's completion resets the mode, so 2 asked in OnTag has no effect.
        {"NeverPopAskedInOnTagIsReset", "<a><b></b></a>", false, 2,
         {"tag:a@1[]", "tag:b@2[]", "end:b@2", "end:a@1"}, 0},
        {"EndRightAfterStartTag", "<a><b>t</a>", false, 1,
         {"tag:a@1[]", "tag:b@2[]", "end:b@2", "end:a@1"}, 0},
        // The self-closing tag ends once, at its ">", and its parent stays open.
        {"EndRightAfterSelfClosingTag", "<a><b k=\"1\"/></a>", false, 1,
         {"tag:a@1[]", "tag:b@2[k=1|k=1|]", "end:b@2", "end:a@1"}, 0},
    };
    for (const Case& c : cases) {
        TXMLParser p(nullptr);
        Recorder r(p);
        bool done = false;
        auto request = [&](TXMLTag& t, bool atEnd) {
            if (t.Name == "b" && atEnd == c.fromEndTag && !done) {
                t.CloseMode = c.mode;
                done = true;
            }
        };
        auto logTag = p.OnTag, logEnd = p.OnEndTag;
        p.OnTag = [&](TXMLTag& t) { logTag(t); request(t, false); };
        p.OnEndTag = [&](TXMLTag& t) { logEnd(t); request(t, true); };
        p.OnTagName = nullptr;
        p.OnValue = nullptr;
        p.OnParam = nullptr;
        ParseText(p, c.text);
        EXPECT_EQ(r.log, c.events) << c.name;
        EXPECT_EQ(p.Depth(), c.depthAfter) << c.name;
        EXPECT_EQ(p.Head().CloseMode, 0) << c.name;
    }
}

TEST(XMLParser, HandlerChangingLinkFieldsDoesNotBreakTheStack) {
    TXMLParser p(nullptr);
    p.OnTag = [](TXMLTag& t) {
        t.Parent = nullptr;
        t.Level = -7;
    };
    ParseText(p, "<a><b><c/><d k=\"\"/></b></a><e>");
    EXPECT_EQ(p.Depth(), 1);
    EXPECT_EQ(p.Head().Name, "e");
}

// [SECTION] Files and handler faults

TEST(XMLParser, FileThatCannotBeOpenedRaisesNamingIt) {
    orvtest::TempDir dir;
    TXMLParser p(nullptr);
    Recorder r(p);
    for (const std::string& name : {dir.File("missing.xml"), std::string(), dir.Path()}) {
        p.FileName = name;
        try {
            p.execute(nullptr);
            ADD_FAILURE() << "no exception for \"" << name << "\"";
        } catch (const fw::Exception& e) {
            EXPECT_NE(std::string(e.what()).find("\"" + name + "\""), std::string::npos) << e.what();
        }
        EXPECT_EQ(p.Buffer.Size(), 0);
    }
    EXPECT_TRUE(r.log.empty());
    EXPECT_TRUE(r.progress.empty());
}

TEST(XMLParser, HandlerExceptionEndsTheRunAndTheNextRunReadsTheFile) {
    orvtest::TempDir dir;
    orvtest::WriteFile(dir.File("good.xml"), "<g k=\"1\"/>");
    TXMLParser p(nullptr);
    bool raise = true;
    std::vector<std::string> seen;
    p.OnTag = [&](TXMLTag& t) {
        seen.push_back(t.Name);
        if (raise && t.Name == "b") throw fw::ConvertError("\"x\" is not a valid floating point value");
    };
    p.FileName = dir.File("good.xml");
    EXPECT_THROW(ParseText(p, "<a><b k=\"x\" m=\"1\">never</b></a>"), fw::ConvertError);
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(p.Buffer.Size(), 0);
    EXPECT_EQ(p.ParamList.Count(), 0);
    EXPECT_EQ(p.Depth(), 0);

    raise = false;
    seen.clear();
    p.execute(nullptr);
    EXPECT_EQ(seen, std::vector<std::string>{"g"});
    EXPECT_EQ(p.Depth(), 0);
}

// A raising run that first closed a tag left by the run before drops every
// tag it pushed, also those standing where the closed one stood.
TEST(XMLParser, HandlerExceptionDropsTheTagsOfItsRunBelowItsStartDepth) {
    TXMLParser p(nullptr);
    ParseText(p, "<a><b>");
    ASSERT_EQ(p.Depth(), 2);
    TXMLTag* a = p.Head().Parent;
    p.OnTag = [](TXMLTag& t) {
        if (t.Name == "d") throw fw::Exception("stop");
    };
    EXPECT_THROW(ParseText(p, "</b></a><c><d>"), fw::Exception);
    // b and a were closed by the run; c, pushed where a stood, goes too.
    EXPECT_EQ(p.Depth(), 0);
    EXPECT_NE(&p.Head(), a);
    p.OnTag = nullptr;
    ParseText(p, "<e></e>");
    EXPECT_EQ(p.Depth(), 0);
}

TEST(XMLParser, ExecuteFromItsOwnHandlerIsRefused) {
    TXMLParser p(nullptr);
    p.OnTag = [&](TXMLTag&) { p.execute(nullptr); };
    try {
        ParseText(p, "<a></a>");
        ADD_FAILURE() << "nested execute was accepted";
    } catch (const fw::Exception& e) {
        EXPECT_NE(std::string(e.what()).find("TXMLParser.execute"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(p.Executing());
    p.OnTag = nullptr;
    ParseText(p, "<a></a>");
    EXPECT_EQ(p.Depth(), 0);
}

TEST(XMLParser, HandlerWritingOrClearingTheBufferIsSafe) {
    {
        TXMLParser p(nullptr);
        std::vector<std::string> ends;
        p.OnTag = [&](TXMLTag&) { p.Buffer.WriteString(std::string(1 << 20, '<')); };  // moves the bytes
        p.OnEndTag = [&](TXMLTag& t) { ends.push_back(t.Name); };
        ParseText(p, "<a k=\"1\"><b k=\"2\"/></a>");
        EXPECT_EQ(ends, (std::vector<std::string>{"b", "a"}));
        EXPECT_EQ(p.Buffer.Size(), 0);
    }
    {
        TXMLParser p(nullptr);
        std::vector<double> progress;
        int tags = 0;
        p.OnTag = [&](TXMLTag&) { ++tags; p.Buffer.Clear(); };
        p.OnProgress = [&](double v) { progress.push_back(v); };
        ParseText(p, "<a><b><c>");
        EXPECT_EQ(tags, 1);
        EXPECT_EQ(progress, std::vector<double>{1.0});
    }
}

// [SECTION] A scene document

TEST(XMLParser, ReadsASceneDocument) {
    fw::Persistent target;
    TXMLParser p(nullptr);
    p.FileName = Fixture("scene.xml");
    const std::string text = orvtest::ReadFile(p.FileName);
    ASSERT_NE(text.find("\r\n"), std::string::npos);

    std::vector<std::string> tags;        // Level and name of every start tag
    std::vector<std::string> open;        // our own nesting, checked against the end tags
    std::vector<std::string> mismatches;
    std::string version, program, description, cutoff, kind, alpha;
    std::vector<double> progress;
    p.OnTag = [&](TXMLTag& t) {
        tags.push_back(std::to_string(t.Level) + " " + t.Name);
        open.push_back(t.Name);
        t.Data = t.Parent->Data;
        if (t.Name == "ORVGL") {
            version = p.ParamList.Values("version");
            program = p.ParamList.Values("program");
            description = p.ParamList.Values("description");
        } else if (t.Name == "TORVLIGHT") {
            cutoff = p.ParamList.Values("CutOff");
            kind = p.ParamList.Values("kind");
        } else if (t.Name == "Color") {
            alpha = p.ParamList.Values("Alpha");
        }
    };
    p.OnEndTag = [&](TXMLTag& t) {
        if (open.empty() || open.back() != t.Name) mismatches.push_back(t.Name);
        if (!open.empty()) open.pop_back();
        if (t.Data != &target) mismatches.push_back("data of " + t.Name);
    };
    p.OnProgress = [&](double v) { progress.push_back(v); };
    p.execute(&target);

    EXPECT_EQ(tags, (std::vector<std::string>{
                        "1 ORVGL", "2 Objects", "3 Transformation", "4 Translation", "4 Rotation", "4 Scale",
                        "3 TORVLIGHT", "4 Transformation", "5 Translation", "4 Ambient", "4 Diffuse", "4 Direction",
                        "3 TORVRECTANGLE", "4 Color", "4 TextureFlags", "5 ParamVector",
                        "3 TORVNODE", "4 TORVMATERIAL", "5 Diffuse"}));
    EXPECT_TRUE(mismatches.empty()) << testing::PrintToString(mismatches);
    EXPECT_TRUE(open.empty());
    EXPECT_EQ(version, "1.0.0");
    EXPECT_EQ(program, "Orvane");
    EXPECT_EQ(description, "bouncing ball, saved scene");
    EXPECT_EQ(cutoff, "180");
    EXPECT_EQ(kind, "lkPoint");
    EXPECT_EQ(alpha, "0.699999988079071");
    EXPECT_EQ(p.Depth(), 0);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), double(text.size()) / double(text.size() + 1));
}

// [SECTION] Large and broken input

TEST(XMLParser, ManyParametersAndDeepNesting) {
    {
        std::string doc = "<a";
        for (int i = 0; i < 100000; ++i) doc += " k" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
        doc += "/>";
        TXMLParser p(nullptr);
        int count = 0;
        std::string last;
        p.OnTag = [&](TXMLTag& t) {
            count = p.ParamList.Count();
            last = p.ParamList.Values("k99999");
            EXPECT_EQ(t.Params.substr(0, 12), "k0=0\r\nk1=1\r\n");
            EXPECT_EQ(t.Params.substr(t.Params.size() - 28), "k99999=99999\r\nk99999=99999\r\n");
        };
        ParseText(p, doc);
        EXPECT_EQ(count, 100001);
        EXPECT_EQ(last, "99999");
        EXPECT_EQ(p.Depth(), 0);
    }
    {
        const int depth = 200000;
        std::string doc;
        for (int i = 0; i < depth; ++i) doc += "<n>";
        TXMLParser p(nullptr);
        ParseText(p, doc);
        EXPECT_EQ(p.Depth(), depth);
        EXPECT_EQ(p.Head().Level, depth);
        std::string closing;
        for (int i = 0; i < depth; ++i) closing += "</n>";
        ParseText(p, closing);
        EXPECT_EQ(p.Depth(), 0);
        ParseText(p, doc);   // left open: the destructor frees them
    }
}

// Runs one document through a fresh parser and checks what must hold for any
// input: each tag event gets the innermost tag with a Level matching its
// chain, comments and specials are whole markup, progress rises within 0..1
// and ends the run, and the buffer and parameter list are empty afterwards.
struct SaneRun {
    std::vector<std::string> log;   // events without progress
    int depth = 0;
};

SaneRun RunChecked(const std::string& doc) {
    if (doc.empty()) return {};   // an empty buffer means: read the file
    TXMLParser p(nullptr);
    Recorder r(p);
    bool badLevel = false;
    auto checkChain = [&](TXMLTag& t) {
        int steps = 0;
        for (const TXMLTag* q = &t; q->Parent; q = q->Parent) ++steps;
        if (steps != t.Level || t.Level != p.Depth()) badLevel = true;
    };
    auto logTag = p.OnTag, logEnd = p.OnEndTag, logName = p.OnTagName;
    p.OnTag = [&](TXMLTag& t) { checkChain(t); logTag(t); };
    p.OnEndTag = [&](TXMLTag& t) { checkChain(t); logEnd(t); };
    p.OnTagName = [&](TXMLTag& t) { checkChain(t); logName(t); };
    ParseText(p, doc);

    EXPECT_FALSE(r.headMismatch);
    EXPECT_FALSE(badLevel);
    EXPECT_FALSE(r.progress.empty());
    EXPECT_TRUE(std::is_sorted(r.progress.begin(), r.progress.end()));
    for (double v : r.progress) EXPECT_TRUE(v >= 0.0 && v < 1.0) << v;
    for (const std::string& e : r.log) {
        if (e.rfind("comment:", 0) == 0) {
            EXPECT_EQ(e.substr(8, 4), "<!--");
            EXPECT_EQ(e.substr(e.size() - 3), "-->");
        } else if (e.rfind("special:", 0) == 0) {
            EXPECT_TRUE(e.substr(8, 2) == "<!" || e.substr(8, 2) == "<?") << e;
            EXPECT_EQ(e.back(), '>');
        }
    }
    EXPECT_EQ(p.Buffer.Size(), 0);
    EXPECT_EQ(p.ParamList.Count(), 0);
    return {r.log, p.Depth()};
}

TEST(XMLParser, GarbageAndTruncationsParseSanely) {
    std::mt19937 rng(20261224);
    const std::string alphabet = "<<<>>>//!?--\"\"== \t\r\nabAZ_:09x";
    for (int n = 0; n < 3000 && !HasFailure(); ++n) {
        const size_t length = rng() % 300;
        std::string doc;
        for (size_t i = 0; i < length; ++i)
            doc += (rng() % 8 == 0) ? static_cast<char>(rng() % 256) : alphabet[rng() % alphabet.size()];
        SCOPED_TRACE(Visible(doc));
        RunChecked(doc);
    }

    // A parser without lookahead: a cut document raises exactly the first
    // events of the whole one.
    const std::string scene = orvtest::ReadFile(Fixture("scene.xml"));
    const SaneRun whole = RunChecked(scene);
    ASSERT_EQ(whole.depth, 0);
    for (size_t cut = 0; cut < scene.size() && !HasFailure(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        const SaneRun part = RunChecked(scene.substr(0, cut));
        ASSERT_LE(part.log.size(), whole.log.size());
        EXPECT_TRUE(std::equal(part.log.begin(), part.log.end(), whole.log.begin()));
    }

    // Single damaged bytes in the scene document.
    for (int n = 0; n < 1000 && !HasFailure(); ++n) {
        std::string doc = scene;
        doc[rng() % doc.size()] = static_cast<char>(rng() % 256);
        RunChecked(doc);
    }
}

} // namespace
