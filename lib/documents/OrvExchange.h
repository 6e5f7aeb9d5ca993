// OrvExchange: the scene-document writer and reader.
//
// TOrvExchange saves a node with everything below it as an XML document and
// loads such a document back into a node. It knows nothing of the classes
// and drives every object through TOrvPersistentObject (OrvPersistent.h):
// each persistent class writes its own parameters and child elements through
// the writer operations below (from its WriteComp / WriteValues) and reads
// them back through the read operations (from its ReadComp / ReadValues). The
// engine supplies the framing, the value encodings, the default rule and the
// dispatch of elements to objects when reading.
//
// Index
//   [SECTION] Values (TOrvVariant, TOrvCurrency, TOrvSet)
//   [SECTION] Number text
//   [SECTION] TOrvExchange
//
// Document:
//
//   <ORVGL version="..." program="..." description="...">
//     <Objects name="OrvNode1">          the saved node (SavetoFile)
//       <TORVLIGHT name="OrvLight1">      one element per item, class name in upper case
//         <Transformation>
//           <Translation P="0.5,0.7,1.5"/>
//         </Transformation>
//       </TORVLIGHT>
//     </Objects>
//   </ORVGL>
//
// Single-byte text, CR LF after every line, two blanks of indentation per
// level, an element without children and text written self-closing.
// Parameters are inserted into their element's start tag in the order
// written, however many children were written before them. Numbers always
// use "." whatever the locale.
//
// Values are written in double quotes, and a written document is well-formed
// XML 1.0 in plain ASCII (docs/scene-documents.md). Characters that would end
// a value or a start tag for the reader (double quote, "/", ">") and "&" and
// "<" are written as references ("&quot;", "&#47;", "&gt;", "&amp;", "&lt;");
// tab, LF, CR, DEL and the bytes 0x80-0xFF as numeric references of their
// code ("&#9;", "&#233;"); the control characters XML forbids (0x00-0x08,
// 0x0B, 0x0C, 0x0E-0x1F) as references to the private-use characters
// U+E000 + byte ("&#57345;" for 0x01), which no other byte gives. The read
// operations decode them, so any bytes round-trip. Other "&" sequences are
// read as they stand.
#pragma once
#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "OrvMath.h"
#include "XMLParser.h"
#include "platform/core/Component.h"
#include "platform/core/SafeFile.h" // fw::PendingFile: files beside the document

// =============================================================================
// [SECTION] Values
// =============================================================================

// Fixed point with four decimal places (ten-thousandths in 64 bits).
struct TOrvCurrency {
    int64_t Value = 0; // the amount times 10000
    static TOrvCurrency FromDouble(double v); // rounded to four places, halves to even; clamped to the 64-bit range
    double AsDouble() const { return static_cast<double>(Value) / 10000.0; }
};

// A tagged value of the kinds the exchange passes through its writers and
// readers. The kind of a default decides how a value is compared with it and
// how text is converted when reading:
//   16-, 32-bit and 8-bit unsigned integers, single, double, currency,
//   boolean, string; an empty variant has none of these kinds.
// A default written as a floating literal (0.2, 180.0) compares with a
// floating value after both are rounded to four decimal places, so a single
// 0.2 equals the default 0.2; an integer default (1) compares exactly.
class TOrvVariant {
public:
    enum TKind { vkEmpty, vkSmallint, vkInteger, vkByte, vkSingle, vkDouble, vkCurrency, vkBoolean, vkString };

    TOrvVariant() = default;
    TOrvVariant(int16_t v) : FValue(v) {}
    TOrvVariant(int32_t v) : FValue(v) {}
    TOrvVariant(uint8_t v) : FValue(v) {}
    TOrvVariant(float v) : FValue(v) {}
    TOrvVariant(double v) : FValue(v) {}
    TOrvVariant(TOrvCurrency v) : FValue(v) {}
    // Only a real bool: pointers and numbers never become booleans here.
    template <class B, std::enable_if_t<std::is_same_v<B, bool>, int> = 0>
    TOrvVariant(B v) : FValue(v) {}
    TOrvVariant(const char* v) : FValue(std::string(v ? v : "")) {}
    TOrvVariant(std::string v) : FValue(std::move(v)) {}

    TKind Kind() const { return static_cast<TKind>(FValue.index()); }
    bool IsInteger() const { return Kind() == vkSmallint || Kind() == vkInteger || Kind() == vkByte; }
    bool IsFloat() const { return Kind() == vkSingle || Kind() == vkDouble || Kind() == vkCurrency; }
    bool IsNumber() const { return IsInteger() || IsFloat(); }

    // Conversions for the readers. Numbers convert among themselves (a
    // floating value to an integer rounds halves to even, clamped to the
    // 32-bit range; NaN gives 0), a boolean is 0 or 1; AsString gives the
    // string of a string variant and empty otherwise; AsBoolean is true for a
    // true boolean or a non-zero number.
    int32_t AsInteger() const;
    double AsDouble() const;
    float AsSingle() const { return static_cast<float>(AsDouble()); }
    bool AsBoolean() const;
    std::string AsString() const;

private:
    std::variant<std::monostate, int16_t, int32_t, uint8_t, float, double, TOrvCurrency, bool, std::string> FValue;
};

// Value equals Default by the rules of the exchange's default test: integers
// as integers; numbers against an integer default exactly as reals, against a
// floating default both rounded to four decimal places; booleans as booleans;
// strings exactly; two empty variants are equal; any other pair differs.
bool OrvSameValue(const TOrvVariant& Value, const TOrvVariant& Default);

// A set of ordinals 0..255 (bit i = ordinal i): set values on their way
// through the exchange. Only ordinals up to the last index of the name table
// given with it matter.
using TOrvSet = std::bitset<256>;

// =============================================================================
// [SECTION] Number text
// =============================================================================

// The general number format: Value rounded to P significant digits, P =
// Decimals clamped to 2..18, trailing zeros dropped; with the value =
// 0.d1d2... x 10^E, scientific (d1[.rest]E<E-1>) when E > P or E < -3, fixed
// otherwise. "." always, "-" for negatives, "0" for zero (also -0). NaN and
// infinities give "NAN", "INF" and "-INF". 180 with Decimals 0 gives "1.8E2",
// 5e-5 "5E-5", 0.5 "0.5".
std::string OrvFloatToText(double Value, int32_t Decimals);

// =============================================================================
// [SECTION] Document positions
// =============================================================================

// The writer's positions in the document under construction, byte offsets in
// size_t: a document grows with the square of its depth (two blanks per
// level on every line), so offsets past 2 GB must stay exact.
//
// A start tag is appended at LineStart as 2 x Level blanks, "<", the name,
// ">" and CR LF: StartPos is the name's first byte, NameEnd the byte after
// it, ParamPos where the next parameter goes (NameEnd while there is none),
// ValuePos two past ParamPos while there is no text (text goes in at
// ValuePos - 1, right after ">").
struct TOrvTagPositions {
    size_t StartPos = 0;
    size_t NameEnd = 0;
    size_t ParamPos = 0;
    size_t ValuePos = 0;
};
TOrvTagPositions OrvStartTagPositions(size_t LineStart, size_t Level, size_t NameLength);
// The first byte of the line of a start tag whose name begins at StartPos.
size_t OrvTagLineStart(size_t StartPos, size_t Level);

// =============================================================================
// [SECTION] TOrvExchange
// =============================================================================

class TOrvExchange;
// A problem met while loading or saving that did not stop it (an unreadable
// bitmap beside the document): the message as Warnings() keeps it.
using TOrvWarningEvent = std::function<void(TOrvExchange* Sender, const std::string& Message)>;

// Engine states, in this order.
enum TOrvExchangeState { stReady, stSaveNode, stSaveObj, stORVGLSave, stORVGLLoad, stStartLoad, stEndSave, stOBJLoad };

class TOrvExchange : public fw::Component {
    FW_CLASS(TOrvExchange, fw::Component)

    // Creates the parser (owned, with this exchange as owner) and binds its
    // start-tag event; State stReady.
    explicit TOrvExchange(fw::Component* AOwner);
    ~TOrvExchange() override;

    // Published, none with a declared default.
    bool ParamNewLine = false;          // every parameter after the first of a start tag on a line of its own
    bool NoDefaultValues = false;       // leave out values equal to their default, and elements left empty
    int32_t Decimals = 0;               // significant digits of floating values (clamped to 2..18)
    TXMLProgressEvent OnSProgress;      // progress of saving and loading, a fraction
    std::string FileDescription;        // root parameter "description"; set from it when loading
    std::string FileName;               // the document file
    TOrvWarningEvent OnWarning;         // each warning as it is added (published)
    // Published, off by default (the format's own documents keep none):
    // every object's references to other components (its attributes,
    // material and texture; not the node it belongs to or a view) are
    // written by name as parameters ("Attributes", "Material", "Texture"),
    // and the referenced components that are not written in the document
    // (not items of the saved node, nor components saved with SaveObj, nor
    // below them) follow in an element "References" after "Objects", so
    // that a reload renders the same picture. Reading always
    // takes both: the components of "References" are created owned by the
    // node loaded into (not items of it), and the references are bound by
    // name once the whole document is read (one that names no component of
    // the document is told as a warning and stays empty).
    bool WriteReferences = false;

    // ---- Saving and loading

    // With Sender a scene node (a TOrvNode: IsSceneNode) and State stReady:
    // writes the whole document for the node (its element is "Objects") and
    // stores it to FileName.
    // With State stSaveObj: closes and stores the document built by SaveObj.
    // Nothing when FileName is empty. The document and the files staged
    // beside it (SaveDocumentFile) are put in place as one
    // (fw::CommitTogether). When writing or storing raises, the unfinished
    // document is discarded, every old file stays as it was, State returns
    // to stReady and the error propagates.
    void SavetoFile(fw::Persistent* Sender);
    // Appends Component's element (named by its class name; written when it
    // is a TOrvPersistentObject) to the document under construction, opening
    // it first when State is stReady. Nothing when FileName is empty. A
    // raising writer discards the document.
    void SaveObj(fw::Component* Component);
    // Reads FileName into Sender (normally a TOrvNode): each element goes to
    // the ReadComp of its parent element's object (a TOrvPersistentObject;
    // any other object's elements are skipped); elements before "Objects"
    // pass Sender down unread, and the values of "Objects" itself are not
    // read. A file that cannot be opened raises fw::Exception, and so does a
    // file with neither an ORVGL nor an "Objects" element (no scene
    // document); a malformed number raises fw::ConvertError naming the
    // document, the line, the element, the key and the text (objects read up
    // to there keep what they read). State is stReady afterwards in every
    // case.
    void LoadfromFile(fw::Persistent* Sender);

    // ---- Warnings: problems that did not stop a load or save

    // The warnings of the last load or save, in order; emptied when a load
    // or a save starts. Loading warns, each naming the document, the line,
    // the element and the key, of
    //   an element no class is registered for, inside a scene node (skipped
    //   with its contents), and an element a known object has no part for;
    //   a key the element's object does not read;
    //   a name that is no value of the key's enumeration (reads as the
    //   first value), a set member likewise, a boolean other than "true" or
    //   "false" (the value stays);
    //   a number that is not finite, or a vector part beyond the single
    //   range its property holds (the value stays);
    //   a start tag that is never read (a blank right before its ">", or
    //   no parameter before its "/": the element is dropped);
    //   a document that ends before the end tags of its open elements (what
    //   was read is kept).
    // Saving warns of a non-finite number, which is left out (or its vector
    // part left empty), so the reader keeps its own value.
    const std::vector<std::string>& Warnings() const { return FWarnings; }
    // Adds a warning and raises OnWarning with it.
    void AddWarning(const std::string& Message);
    // Where the reader is, for messages: the document in quotes, and while a
    // start tag is read its line and element ("a/scene.xml", line 7, element
    // TORVLINE).
    std::string ReadPlace() const;

    // The steps of saving: open ORVGL (and "Objects" on the SaveObj path),
    // close every open element, and empty the document.
    void InitSave();
    void EndSave();
    void clear();

    // ---- Writing (from WriteComp / WriteValues)

    // Opens an element Name as the innermost one, on a line of its own.
    void StartTag(const std::string& Name);
    // Closes the innermost element: self-closing when it has no children and
    // no text; removed with its line when it has no parameters either and
    // NoDefaultValues is set. Raises fw::Exception when none is open.
    void EndTag();
    // Adds text content right after the innermost start tag's ">".
    void addvalue(const std::string& S);

    // Parameter with the component's name as value ("" for none). Every
    // parameter writer raises fw::Exception when no element is open.
    virtual void addparam(const std::string& Name, fw::Component* Value);
    // The basic parameter writer: left out when Value is a double, equals
    // Default exactly and NoDefaultValues is set.
    virtual void addparam(const std::string& Name, const TOrvVariant& Value, double Default);
    // The component's name, empty for none.
    virtual std::string toStr(fw::Component* Value);
    // "X,Y,Z", or empty when Vector equals Default and NoDefaultValues is set.
    virtual std::string toStr(const TOrvMathVector& Vector, const TOrvMathVector& Default);
    // The value text: integers in decimal, strings unchanged, "true"/"false",
    // floating values in the general number format (empty when equal to
    // Default with NoDefaultValues set), empty for an empty variant.
    virtual std::string toStr(const TOrvVariant& Value, double Default);
    // Enumeration by name: left out when Value is 0 and NoDefaultValues is
    // set. An ordinal outside 0..Last writes the empty text.
    virtual void addtag(const std::string& Name, int32_t Value, const char* const* Names, int32_t Last);
    // Component reference by name; "nil" for none (left out then, and for an
    // empty name, with NoDefaultValues). Default takes no part.
    virtual void addtag(const std::string& Name, fw::Component* Value, fw::Component* Default);
    // Vector as "X,Y,Z"; left out when equal to Default with NoDefaultValues.
    virtual void addtag(const std::string& Name, const TOrvMathVector& Vector, const TOrvMathVector& Default);
    // The general keyed writer: left out when Value equals Default
    // (OrvSameValue) and NoDefaultValues is set.
    virtual void addtag(const std::string& Name, const TOrvVariant& Value, const TOrvVariant& Default);
    // Set as its members' names in ordinal order joined by ","; left out when
    // empty with NoDefaultValues.
    virtual void addtag(const std::string& Name, const TOrvSet& Set, const char* const* Names, int32_t Last);

    // Writes Component's references by name when WriteReferences is set
    // (TOrvComponent::WriteComp calls it after the component's own values),
    // and remembers them for the "References" element.
    void addreferences(fw::Component* Component);

    // ---- Reading (from ReadComp / ReadValues, while the start tag is read)

    // "X,Y,Z" into a vector; an empty or missing part keeps Default's
    // component. A malformed part raises fw::ConvertError.
    virtual TOrvMathVector Strto(const std::string& S, const TOrvMathVector& Default);
    // S converted to the kind of Default; Default for an empty S. Integers:
    // decimal, out of the kind's range or malformed raises fw::ConvertError.
    // Boolean: exactly "true" or "false", else Default. String: S. Floating
    // (single, double, currency): "." always, result a double; malformed text
    // raises fw::ConvertError, "NAN" and "INF" keep Default, a value beyond
    // the single range for a single Default raises fw::ConvertError. Empty
    // Default: Default.
    virtual TOrvVariant Strto(const std::string& S, const TOrvVariant& Default);
    // Strto of the parameter Name of the start tag being read; a malformed
    // number raises fw::ConvertError naming ReadPlace(), the key and the text.
    virtual TOrvVariant getvalue(const std::string& Name, const TOrvVariant& Default);
    virtual TOrvMathVector getvalue(const std::string& Name, const TOrvMathVector& Default);
    // Adds the ordinal of every ","-separated name of parameter Name to Set
    // (Set is not emptied first); an unrecognised name adds 0, a missing or
    // empty parameter (and an empty piece) adds nothing.
    virtual void getvalue(const std::string& Name, TOrvSet& Set, const char* const* Names, int32_t Last);

    // The raw (decoded) text of parameter Name (case-insensitive key, first
    // match); empty when absent.
    std::string GetParam(const std::string& Name) const;
    // Ordinal of the name in parameter Name; 0 when missing or unrecognised.
    int32_t getenums(const std::string& Name, const char* const* Names, int32_t Last) const;
    // The first i in 0..Last with Names[i] == S (case-sensitive); 0 when none.
    static int32_t getenumv(const std::string& S, const char* const* Names, int32_t Last);
    // Hexadecimal text to a 32-bit value (wrapping); -1 at the first
    // character that is no hex digit; 0 for the empty text.
    static int32_t hex2int(const std::string& S);
    // Value as exactly eight upper-case hexadecimal digits (two's complement).
    static std::string int2hex(int32_t Value);

    // ---- Files beside the document

    // A name for a file that goes beside the document: the document's name
    // without folder and extension (the whole name when it has none), the
    // counter of this save in decimal, ".", Extension ("scene.xml" gives
    // "scene0.bmp", then "scene1.bmp"). clear resets the counter.
    std::string GetAFilename(const std::string& Extension);
    // The path of a file named in a document: Name inside the folder of
    // FileName ("a/scene.xml" and "scene0.bmp" give "a/scene0.bmp"). Empty
    // when Name is empty, absolute, or has a ".." part, so no document leads
    // the reader or the writer out of its folder. "\" counts as "/".
    std::string DocumentFile(const std::string& Name) const;
    // Stages Bytes as the file Path (from DocumentFile) of the save under
    // way: written and synced to a temporary now (raises fw::Exception naming
    // the file and the reason), put in place together with the document
    // when it is stored, and discarded when the save fails, so a failed save
    // leaves every old file as it was.
    void SaveDocumentFile(const std::string& Path, const std::string& Bytes, const char* Call);

    // ---- State

    TOrvExchangeState State() const { return FState; }
    int32_t GetDepth() const { return static_cast<int32_t>(FStack.size()); }
    // The innermost open element; the root tag (Level -1) when none is open.
    TXMLTag* GetAktTag() const;
    // The document built so far (the parser's buffer).
    std::string DocumentText() const { return FParser->Buffer.AsString(); }
    TXMLParser* Parser() const { return FParser; }

    // Progress: one more object written; OnSProgress with count / total when
    // a total is known.
    void ObjStep();

    // Parser events.
    void atXMLTag(TXMLTag& Tag);
    void atXMLEndTag(TXMLTag& Tag);

protected:
    // Forgets the parser when it is freed (with this exchange's owned components).
    void Notification(fw::Component* AComponent, fw::Operation Operation) override;

    // Stack of open elements.
    void pushstack(std::unique_ptr<TXMLTag> Tag);
    void popstack();
    static std::unique_ptr<TXMLTag> getnew();
    // The parent of the innermost open element; the root tag when none.
    TXMLTag* lastbefore() const;

private:
    void NewParser();
    TXMLTag& OpenTag(const char* Call) const;       // innermost open element, raises when none
    void InsertText(size_t Pos, const std::string& Text); // moves the bytes from Pos up
    void CutAt(size_t Pos);                         // buffer ends at Pos, writing continues there
    void AppendText(const std::string& Text);

    TXMLParser* FParser = nullptr;                  // owned (freed by the destructor)
    std::vector<std::unique_ptr<TXMLTag>> FStack;   // open elements, innermost last
    std::unique_ptr<TXMLTag> FRoot;                 // below the stack, Level -1
    TOrvExchangeState FState = stReady;
    int32_t FFileCounter = 0;
    int32_t FObjCount = 0;
    int32_t FObjTotal = 0;
    // Reading: adds a warning about key Key of the start tag being read.
    void WarnAboutKey(const std::string& Key, const std::string& What) const;
    // Reading: a number or vector part, with the warnings above.
    TOrvVariant ReadNumber(const std::string& Key, const std::string& S, const TOrvVariant& Default);
    // Reading: the keys of the start tag that its object did not ask for.
    void WarnAboutUnreadKeys();
    void atUnreadTag(TXMLTag& Tag);
    std::string PlaceOf(const std::string& Element) const; // ReadPlace with another element name
    void WarnAboutUnwritten(const TXMLTag& Tag, const std::string& Key);

    // References (WriteReferences)
    void WriteReferencedComponents();
    void ReadReferences(fw::Component* Component);
    void BindReferences();
    struct TReferenceFixup {
        fw::Component* Object;
        std::string Key;
        std::string Target;
        std::string Place;
    };
    std::vector<fw::Component*> FWrittenComps;      // saving: the components written as elements
    std::vector<fw::Component*> FReferencedComps;   // saving: the components they refer to
    std::vector<TReferenceFixup> FFixups;           // loading: references to bind at the end
    std::unique_ptr<fw::Persistent> FReferenceHolder; // loading: the object of "References"

    mutable size_t FLineCountPos = 0;               // ReadPlace: line feeds counted up to here
    mutable size_t FLineCount = 1;
    mutable std::vector<std::string> FWarnings;
    mutable std::vector<std::string> FAskedKeys;  // keys looked up for the start tag being read
    std::vector<fw::PendingFile> FPendingFiles;   // files beside the document being saved
};
