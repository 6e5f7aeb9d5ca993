// XMLParser: the tolerant, event-driven reader of scene documents.
//
// TXMLParser reads one text file into memory and walks it once, byte by
// byte, through a seven-state machine. What it finds is reported through
// events: each start tag's name (OnTagName), each parameter (OnParam), each
// completed start tag (OnTag), the text before a "<" (OnValue), each end tag
// (OnEndTag), comments (OnComment), markup beginning with "<!" or "<?"
// (OnSpecial) and progress (OnProgress). The open elements form a stack of
// TXMLTag objects; a tag event hands the innermost one to its handler, which
// may read and change it and attach an object of its own in Data (the scene
// loader passes its objects from an element to its children that way).
//
// It is a tokenizer for the markup the exchange writes, not a conforming XML
// processor: no well-formedness check, no error report, no entity decoding,
// no namespaces, bytes taken as single-byte characters, and an end tag's name
// is never compared with the start tag it closes. Malformed input follows the
// state table in XMLParser.cpp; it never reads outside the buffer.
//
// Index
//   [SECTION] TXMLTag
//   [SECTION] Event types
//   [SECTION] TXMLParser
//
// Published: the eight events and FileName, none with a declared default.
// The exchange owns one parser and shares its Buffer and ParamList.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Text.h"   // fw::MemoryStream, fw::StringList

// [SECTION] TXMLTag

// One open element. The parser owns the tags on its stack; the exchange's
// writer creates its own for the elements it writes. A new tag has empty
// strings, zero integers and null references.
class TXMLTag {
public:
    std::string Name;      // tag name, as collected between "<" and the first blank or ">"
    std::string Value;     // the last run of text read inside the element before a "<"
    std::string Params;    // the start tag's key=value lines, each ended by CR LF
    size_t StartPos = 0;   // writer bookkeeping (exchange): document positions
    size_t NameEnd = 0;    // writer bookkeeping (exchange)
    size_t ParamPos = 0;   // writer bookkeeping (exchange)
    size_t ValuePos = 0;   // writer bookkeeping (exchange)
    int32_t ChildCount = 0;// writer bookkeeping (exchange)
    int32_t Level = 0;     // 0 for the parser's root tag, parent's Level + 1 below it
    // A handler's request: 0 none; 1 (from OnTag) end this element right after
    // its start tag; 2 do not pop this tag at the next end tag. Reset to 0
    // after every start and end tag, so 2 takes effect only when set after the
    // start tag's OnTag (from OnValue or OnEndTag).
    int32_t CloseMode = 0;
    TXMLTag* Parent = nullptr;       // next tag down the stack; null for the root tag
    fw::Persistent* Data = nullptr;  // free slot for handlers; not owned
};

// [SECTION] Event types

// A tag event: the innermost open tag, to read and change. Replacing the tag
// itself is not possible; its fields are the handler's to change.
using TTagEvent = std::function<void(TXMLTag& Tag)>;
// A comment or special: the whole markup from "<" to ">".
using TGetStrProc = std::function<void(const std::string& S)>;
// Progress: scan position / buffer size (terminator included), in 0..1.
using TXMLProgressEvent = std::function<void(const double progress)>;

// Parser states, in this order.
enum TStates { stDefault, stOpenTag, stCloseTag, stValue, stParam, stSpecial, stComment };

// [SECTION] TXMLParser

class TXMLParser : public fw::Component {
    FW_CLASS(TXMLParser, fw::Component)

    // Creates the buffer, the parameter list and the root tag (Level 0).
    explicit TXMLParser(fw::Component* owner);
    // Frees every tag down to the root tag, then the list and the buffer.
    ~TXMLParser() override;

    // Published
    TTagEvent OnEndTag;          // at the ">" of an end tag or a self-closing tag
    TTagEvent OnTag;             // when a start tag is complete (see the table for when it is not raised)
    TTagEvent OnParam;           // at each parameter's closing quote, and once more at the start tag's end
    TTagEvent OnValue;           // at every "<" met in element text, also for empty or blank text
    TGetStrProc OnComment;       // "<!--" ... "-->"
    TTagEvent OnTagName;         // when the tag name is collected
    TXMLProgressEvent OnProgress;// every 2000 characters and once at the end
    TGetStrProc OnSpecial;       // "<?...>" and "<!...>" markup other than comments
    std::string FileName;        // the document read when Buffer is empty
    // Not published: a start tag that is complete but raises no OnTag (a
    // blank right before its ">", or no parameter before its "/"), so that a
    // reader can tell what it never saw. UnreadName() holds its name.
    TTagEvent OnUnreadTag;

    // The document in memory. The exchange writes its documents here; a
    // filled buffer is parsed instead of FileName. Emptied by every run.
    fw::MemoryStream Buffer;
    // The key=value entries of the start tag being read; emptied at the
    // start tag's end. Read it from OnTag: Params of the tag is set only then.
    fw::StringList ParamList;

    // Parses the document: Buffer if it holds data, else the whole file
    // FileName (a file that cannot be opened raises fw::Exception naming it,
    // and Buffer stays empty). Data goes into the innermost open tag before
    // scanning. Parsing ends at the first zero byte. Buffer is emptied at the
    // end. An exception from a handler ends the run and propagates; the
    // buffer, the parameter list and the tags pushed by the run are dropped
    // first, so the next run starts afresh. Raises fw::Exception when called
    // from one of this parser's own handlers.
    void execute(fw::Persistent* Data);

    // Read access: the innermost open tag (the root tag between balanced
    // runs), the stack depth above the root tag, the current state.
    TXMLTag& Head() const { return *FStack.back(); }
    int Depth() const { return static_cast<int>(FStack.size()) - 1; }
    TStates State() const { return FState; }
    bool Executing() const { return FExecuting; }
    // The scan position in Buffer (the character being handled, from a
    // handler), and its line: 1 plus the line feeds before it.
    size_t Position() const { return FPos; }
    size_t Line() const;
    // From OnUnreadTag: the name of the tag (a self-closing tag without
    // parameters leaves Head().Name empty).
    const std::string& UnreadName() const { return FUnreadName; }

protected:
    // Per-state steps, each on the character at the scan position.
    void OpenTag(char c);
    void Param(char c);
    void Value(char c);
    void Special(char c);
    void Comment(char c);
    void CloseTag(char c);

    // Event raisers: each calls its event only when it is assigned.
    virtual void atEndtag();
    virtual void atTag();
    virtual void atParam();
    virtual void atValue();
    virtual void atTagName();
    virtual void atComment();
    virtual void atProgress();
    virtual void atSpecial();

private:
    void Append(char c);        // Text += c, Counter + 1
    void Reset();               // Text and Counter emptied
    void Push();                // new innermost tag above Head
    void EndTagStep();          // the end-tag step of stCloseTag
    void StartTagComplete(bool selfClosing); // OnTag, then CloseMode 1 handling
    void RaiseUnread(const std::string& Name); // OnUnreadTag
    void Unwind(size_t depth);  // frees the tags above the first `depth` ones

    std::vector<std::unique_ptr<TXMLTag>> FStack; // FStack[0] is the root tag
    size_t FPos = 0;             // scan position in Buffer
    TStates FState = stDefault;
    std::string FText;           // accumulator ("Text")
    int32_t FCounter = 0;        // characters collected, inside-quotes flag or run of dashes
    bool FExecuting = false;
    std::string FUnreadName;     // OnUnreadTag's tag name
    size_t FLowestDepth = 0;     // fewest tags on the stack during the current run
};
