#include "XMLParser.h"

#include <algorithm> // std::count, std::min
#include <cstdint>   // INT32_MAX

#include "platform/core/Exception.h"

// Index
//   [SECTION] Construction
//   [SECTION] Run
//   [SECTION] State steps
//   [SECTION] Event raisers
//
// The state table. "append": Text += c, Counter + 1. "push": a new tag above
// Head. "start tag complete": OnTag, then the end-tag step when the handler
// set CloseMode 1, then CloseMode := 0. "reset": Text and Counter emptied.
//
//   stDefault   "<"              stOpenTag; anything else ignored
//   stOpenTag   first character not "/" or "!": push, then
//               " "              Name := Text, OnTagName, stParam, reset
//               "!" "?"          first character: Text := "<" c, stSpecial; else ignored
//               "/"              stCloseTag
//               ">"              Name := Text, OnTagName, start tag complete, stValue, reset
//               else             append
//   stParam     " "              kept inside quotes or when Text is empty; else Text := ""
//               '"'              closing: ParamList += Text, OnParam; opening: Counter := 1
//               "/" ">"          Text not empty: ParamList += Text, Params := ParamList,
//                                OnParam, start tag complete; then stCloseTag / stValue,
//                                ParamList emptied, reset
//               else             Text += c
//   stValue     "<"              Value := Text, OnValue, stOpenTag, reset; else append
//   stSpecial   any              append; "<!--" goes to stComment; ">" ends it: OnSpecial,
//                                the end-tag step for "<?" (pops the tag pushed at "?"),
//                                stValue, reset
//   stComment   "-" append; ">" after two dashes: OnComment, stValue, reset, else dropped;
//               else Counter := 0, Text += c
//   stCloseTag  name characters appended, ">" the end-tag step, else ignored
//
// End-tag step: OnEndTag with Head; Head popped unless it is the root tag or
// CloseMode is 2; reset; CloseMode := 0; stValue below the root, stDefault at it.

// [SECTION] Construction

FW_DEFINE_CLASS(TXMLParser, [](fw::ClassBuilder<TXMLParser>& b) {
    b.Event("OnEndTag", &TXMLParser::OnEndTag);
    b.Event("OnTag", &TXMLParser::OnTag);
    b.Event("OnParam", &TXMLParser::OnParam);
    b.Event("OnValue", &TXMLParser::OnValue);
    b.Event("OnComment", &TXMLParser::OnComment);
    b.Event("OnTagName", &TXMLParser::OnTagName);
    b.Event("OnProgress", &TXMLParser::OnProgress);
    b.Event("OnSpecial", &TXMLParser::OnSpecial);
    b.String("FileName", [](const TXMLParser& p) { return p.FileName; },
             [](TXMLParser& p, const std::string& v) { p.FileName = v; });
})
FW_REGISTRATION(RegisterXMLParser) { fw::RegisterClass(TXMLParser::StaticClass()); }

namespace {
constexpr int kProgressStep = 2000;   // characters between progress reports
} // namespace

TXMLParser::TXMLParser(fw::Component* owner) : fw::Component(owner) {
    FStack.push_back(std::make_unique<TXMLTag>());
}

TXMLParser::~TXMLParser() = default;

void TXMLParser::Unwind(size_t depth) {
    while (FStack.size() > depth && FStack.size() > 1) FStack.pop_back();
}

// [SECTION] Run

void TXMLParser::execute(fw::Persistent* Data) {
    if (FExecuting)
        throw fw::Exception("TXMLParser.execute: expected the running execute to have returned first, "
                            "found a call from one of its own event handlers");
    FLowestDepth = FStack.size();
    Head().Data = Data;
    FCounter = 0;
    FText.clear();

    /* Document into memory, terminated */
    if (Buffer.Size() == 0) {
        // A folder opens as a stream that reads nothing; refuse it as the
        // framework refuses a missing file.
        if (!fw::FileExists(FileName)) throw fw::Exception("TXMLParser.execute: \"" + FileName + "\": cannot open the file");
        Buffer.LoadFromFile(FileName);
    }
    Buffer.SetPosition(Buffer.Size());
    const char terminator = 0;
    Buffer.Write(&terminator, 1);
    FPos = 0;
    FState = stDefault;

    FExecuting = true;
    try {
        int64_t processed = 0;
        // Bytes are read through the index on each step: a handler may write
        // to Buffer, which can move or shrink it.
        while (FPos < Buffer.Data().size()) {
            const char c = static_cast<char>(Buffer.Data()[FPos]);
            if (c == 0) break;
            switch (FState) {
            case stDefault:
                if (c == '<') FState = stOpenTag;
                break;
            case stOpenTag: OpenTag(c); break;
            case stParam: Param(c); break;
            case stValue: Value(c); break;
            case stSpecial: Special(c); break;
            case stComment: Comment(c); break;
            case stCloseTag: CloseTag(c); break;
            }
            ++FPos;
            if (++processed % kProgressStep == 0) atProgress();
        }
        atProgress();
    } catch (...) {
        FExecuting = false;
        Buffer.Clear();
        ParamList.Clear();
        Reset();
        // Everything above the lowest point of this run was pushed by it
        // (tags of an earlier run that it popped are gone already).
        Unwind(FLowestDepth);
        FState = stDefault;
        throw;
    }
    FExecuting = false;
    Buffer.Clear();
    ParamList.Clear();
    Reset();
}

size_t TXMLParser::Line() const {
    const auto& data = Buffer.Data();
    const size_t end = FPos < data.size() ? FPos : data.size();
    return 1 + static_cast<size_t>(std::count(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(end), '\n'));
}

// [SECTION] State steps

void TXMLParser::Append(char c) {
    FText += c;
    if (FCounter < INT32_MAX) ++FCounter;
}

void TXMLParser::Reset() {
    FText.clear();
    FCounter = 0;
}

void TXMLParser::Push() {
    auto tag = std::make_unique<TXMLTag>();
    tag->Parent = FStack.back().get();
    tag->Level = static_cast<int32_t>(FStack.size());
    FStack.push_back(std::move(tag));
}

void TXMLParser::EndTagStep() {
    atEndtag();
    if (FStack.size() > 1 && Head().CloseMode != 2) {
        FStack.pop_back();
        FLowestDepth = std::min(FLowestDepth, FStack.size());
    }
    Reset();
    Head().CloseMode = 0;
    FState = FStack.size() > 1 ? stValue : stDefault;
}

void TXMLParser::StartTagComplete(bool selfClosing) {
    atTag();
    // CloseMode 1 ends the element here. A self-closing tag is ended by its
    // own ">" one character later; ending it at "/" as well would pop its parent.
    if (Head().CloseMode == 1 && !selfClosing) EndTagStep();
    Head().CloseMode = 0;
}

void TXMLParser::OpenTag(char c) {
    if (FCounter == 0 && c != '/' && c != '!') Push();
    switch (c) {
    case ' ':
        Head().Name = FText;
        atTagName();
        FState = stParam;
        Reset();
        break;
    case '!':
    case '?':
        if (FCounter == 0) {
            FText = std::string("<") + c;
            FState = stSpecial;
        }
        break;
    case '/':
        // "<Name/": a start tag without parameters, which is never reported
        if (FCounter > 0) RaiseUnread(FText);
        FState = stCloseTag;
        break;
    case '>':
        Head().Name = FText;
        atTagName();
        StartTagComplete(false);
        FState = stValue;
        Reset();
        break;
    default:
        Append(c);
        break;
    }
}

void TXMLParser::Param(char c) {
    switch (c) {
    case ' ':
        if (FCounter != 0 || FText.empty()) FText += c;
        else FText.clear();
        break;
    case '"':
        if (FCounter != 0) {
            FCounter = 0;
            ParamList.Add(FText);
            atParam();
        } else {
            FCounter = 1;
        }
        break;
    case '/':
    case '>':
        if (!FText.empty()) {
            ParamList.Add(FText);
            Head().Params = ParamList.Text();
            atParam();
            StartTagComplete(c == '/');
        } else {
            RaiseUnread(Head().Name);
        }
        FState = c == '/' ? stCloseTag : stValue;
        ParamList.Clear();
        Reset();
        break;
    default:
        FText += c;
        break;
    }
}

void TXMLParser::Value(char c) {
    if (c == '<') {
        Head().Value = FText;
        atValue();
        FState = stOpenTag;
        Reset();
    } else {
        Append(c);
    }
}

void TXMLParser::Special(char c) {
    Append(c);
    if (FText == "<!--") {
        FCounter = 0;
        FState = stComment;
    }
    if (c == '>') {
        atSpecial();
        // "<?" pushed a tag, which its ">" pops again. "<!" pushed none, so
        // a declaration such as <!DOCTYPE ...> leaves the open elements alone.
        if (FText.size() > 1 && FText[1] == '?') EndTagStep();
        FState = stValue;
        Reset();
    }
}

void TXMLParser::Comment(char c) {
    switch (c) {
    case '-':
        Append(c);
        break;
    case '>':
        if (FCounter >= 2) {
            FText += c;
            atComment();
            FState = stValue;
            Reset();
        }
        break;
    default:
        FCounter = 0;
        FText += c;
        break;
    }
}

void TXMLParser::CloseTag(char c) {
    const bool nameChar = c == '-' || c == ':' || c == '_' || (c >= '0' && c <= '9') ||
                          (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (nameChar) Append(c);
    else if (c == '>') EndTagStep();
}

// [SECTION] Event raisers

void TXMLParser::atEndtag() {
    if (OnEndTag) OnEndTag(Head());
}
void TXMLParser::atTag() {
    if (OnTag) OnTag(Head());
}
void TXMLParser::atParam() {
    if (OnParam) OnParam(Head());
}
void TXMLParser::atValue() {
    if (OnValue) OnValue(Head());
}
void TXMLParser::atTagName() {
    if (OnTagName) OnTagName(Head());
}
void TXMLParser::atComment() {
    if (OnComment) OnComment(FText);
}
void TXMLParser::atSpecial() {
    if (OnSpecial) OnSpecial(FText);
}
void TXMLParser::RaiseUnread(const std::string& Name) {
    if (!OnUnreadTag) return;
    FUnreadName = Name;
    OnUnreadTag(Head());
}
void TXMLParser::atProgress() {
    if (!OnProgress) return;
    const size_t size = Buffer.Data().size();
    const size_t pos = FPos < size ? FPos : size;   // a handler may have shrunk the buffer
    OnProgress(size == 0 ? 1.0 : static_cast<double>(pos) / static_cast<double>(size));
}
