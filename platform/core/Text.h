// Locale-independent number text, string lists, memory streams and file tests.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fw {

// Number to text and back, always with "." as the decimal separator whatever
// the process locale is. The parsers accept surrounding blanks and raise
// ConvertError naming the text when it is not a complete number.
std::string FloatToStr(double value);          // shortest text that reads back to the same double
std::string SingleToStr(float value);          // shortest text that reads back to the same float
std::string IntToStr(int64_t value);
std::string IntToHex(uint64_t value, int digits); // upper-case hex, at least `digits` digits, no prefix
double StrToFloat(std::string_view text);
int64_t StrToInt(std::string_view text);       // decimal, or hex with a "0x", "0X" or "$" prefix
bool TryStrToFloat(std::string_view text, double& value);
bool TryStrToInt(std::string_view text, int64_t& value);

// Case-insensitive comparison of single-byte ASCII text.
bool SameText(std::string_view a, std::string_view b);
std::string UpperCase(std::string_view text);
std::string LowerCase(std::string_view text);

bool FileExists(const std::string& path);      // a regular file (not a folder) exists at path

// An ordered list of strings, each optionally carrying an object reference.
// Text is written with CR LF line ends and read with CR LF, LF or CR.
class StringList {
public:
    struct Item { std::string text; void* object = nullptr; };

    int Count() const { return static_cast<int>(items_.size()); }
    const std::string& operator[](int index) const;   // raises Exception when out of range
    const std::string& Strings(int index) const { return (*this)[index]; }
    void* Objects(int index) const;
    void SetString(int index, std::string text);
    void SetObject(int index, void* object);

    int Add(std::string text, void* object = nullptr);
    void Insert(int index, std::string text, void* object = nullptr);
    void Delete(int index);
    void Clear() { items_.clear(); }
    int IndexOf(std::string_view text) const;        // case-insensitive; -1 when absent

    // name=value lines
    std::string Names(int index) const;
    std::string ValueFromIndex(int index) const;
    int IndexOfName(std::string_view name) const;     // case-insensitive; -1 when absent
    std::string Values(std::string_view name) const;  // empty when absent
    void SetValue(std::string_view name, std::string_view value); // empty value deletes the line

    std::string Text() const;                          // every line followed by CR LF
    void SetText(std::string_view text);
    void LoadFromFile(const std::string& path);        // raises Exception naming the file
    void SaveToFile(const std::string& path) const;    // raises Exception naming the file

    const std::vector<Item>& Items() const { return items_; }

private:
    std::vector<Item> items_;
};

// A growable in-memory byte stream with a position.
class MemoryStream {
public:
    int64_t Size() const { return static_cast<int64_t>(data_.size()); }
    int64_t Position() const { return pos_; }
    void SetPosition(int64_t pos);                      // clamped to 0..Size()
    void SetSize(int64_t size);
    size_t Read(void* buffer, size_t count);            // returns the bytes read
    void Write(const void* buffer, size_t count);
    void WriteString(std::string_view text) { Write(text.data(), text.size()); }
    std::string AsString() const { return std::string(data_.begin(), data_.end()); }
    const std::vector<uint8_t>& Data() const { return data_; }
    void LoadFromFile(const std::string& path);
    void SaveToFile(const std::string& path) const;
    void Clear() { data_.clear(); pos_ = 0; }

private:
    std::vector<uint8_t> data_;
    int64_t pos_ = 0;
};

} // namespace fw
