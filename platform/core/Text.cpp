#include "platform/core/Text.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/core/Exception.h"
#include "platform/core/SafeFile.h" // WriteFileAtomically()

namespace fw {

namespace {
std::string_view Trim(std::string_view t) {
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
    return t;
}
} // namespace

// std::to_chars and std::from_chars never look at the locale.
std::string FloatToStr(double value) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

std::string SingleToStr(float value) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

std::string IntToStr(int64_t value) { return std::to_string(value); }

std::string IntToHex(uint64_t value, int digits) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*llX", digits, static_cast<unsigned long long>(value));
    return buf;
}

bool TryStrToFloat(std::string_view text, double& value) {
    std::string_view t = Trim(text);
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    if (t.empty()) return false;
    double v = 0;
    auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    if (r.ec != std::errc() || r.ptr != t.data() + t.size()) return false;
    value = v;
    return true;
}

double StrToFloat(std::string_view text) {
    double v;
    if (!TryStrToFloat(text, v)) throw ConvertError("\"" + std::string(text) + "\" is not a valid floating point value");
    return v;
}

bool TryStrToInt(std::string_view text, int64_t& value) {
    std::string_view t = Trim(text);
    bool negative = false;
    if (!t.empty() && (t.front() == '-' || t.front() == '+')) {
        negative = t.front() == '-';
        t.remove_prefix(1);
    }
    int base = 10;
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        base = 16;
        t.remove_prefix(2);
    } else if (t.size() > 1 && t[0] == '$') {
        base = 16;
        t.remove_prefix(1);
    }
    if (t.empty()) return false;
    uint64_t u = 0;
    auto r = std::from_chars(t.data(), t.data() + t.size(), u, base);
    if (r.ec != std::errc() || r.ptr != t.data() + t.size()) return false;
    if (base == 10 && u > (negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX))) return false;
    value = negative ? static_cast<int64_t>(0 - u) : static_cast<int64_t>(u);
    return true;
}

int64_t StrToInt(std::string_view text) {
    int64_t v;
    if (!TryStrToInt(text, v)) throw ConvertError("\"" + std::string(text) + "\" is not a valid integer value");
    return v;
}

bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = char(x - 32);
        if (y >= 'a' && y <= 'z') y = char(y - 32);
        if (x != y) return false;
    }
    return true;
}

std::string UpperCase(std::string_view text) {
    std::string s(text);
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 32);
    return s;
}

std::string LowerCase(std::string_view text) {
    std::string s(text);
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    return s;
}

bool FileExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// ---- StringList

const std::string& StringList::operator[](int index) const {
    if (index < 0 || index >= Count())
        throw Exception("StringList.Strings: expected an index in 0.." + std::to_string(Count() - 1) + ", found " +
                        std::to_string(index));
    return items_[index].text;
}

void* StringList::Objects(int index) const {
    (void)(*this)[index];
    return items_[index].object;
}

void StringList::SetString(int index, std::string text) {
    (void)(*this)[index];
    items_[index].text = std::move(text);
}

void StringList::SetObject(int index, void* object) {
    (void)(*this)[index];
    items_[index].object = object;
}

int StringList::Add(std::string text, void* object) {
    items_.push_back({std::move(text), object});
    return Count() - 1;
}

void StringList::Insert(int index, std::string text, void* object) {
    if (index < 0 || index > Count())
        throw Exception("StringList.Insert: expected an index in 0.." + std::to_string(Count()) + ", found " +
                        std::to_string(index));
    items_.insert(items_.begin() + index, Item{std::move(text), object});
}

void StringList::Delete(int index) {
    (void)(*this)[index];
    items_.erase(items_.begin() + index);
}

int StringList::IndexOf(std::string_view text) const {
    for (int i = 0; i < Count(); ++i)
        if (SameText(items_[i].text, text)) return i;
    return -1;
}

std::string StringList::Names(int index) const {
    const std::string& s = (*this)[index];
    size_t eq = s.find('=');
    return eq == std::string::npos ? std::string() : s.substr(0, eq);
}

std::string StringList::ValueFromIndex(int index) const {
    const std::string& s = (*this)[index];
    size_t eq = s.find('=');
    return eq == std::string::npos ? std::string() : s.substr(eq + 1);
}

int StringList::IndexOfName(std::string_view name) const {
    for (int i = 0; i < Count(); ++i) {
        const std::string& s = items_[i].text;
        size_t eq = s.find('=');
        if (eq != std::string::npos && SameText(std::string_view(s).substr(0, eq), name)) return i;
    }
    return -1;
}

std::string StringList::Values(std::string_view name) const {
    int i = IndexOfName(name);
    return i < 0 ? std::string() : ValueFromIndex(i);
}

void StringList::SetValue(std::string_view name, std::string_view value) {
    int i = IndexOfName(name);
    if (value.empty()) {
        if (i >= 0) Delete(i);
        return;
    }
    std::string line = std::string(name) + "=" + std::string(value);
    if (i >= 0) items_[i].text = std::move(line);
    else Add(std::move(line));
}

std::string StringList::Text() const {
    std::string out;
    for (const Item& it : items_) {
        out += it.text;
        out += "\r\n";
    }
    return out;
}

void StringList::SetText(std::string_view text) {
    items_.clear();
    size_t i = 0;
    while (i < text.size()) {
        size_t j = text.find_first_of("\r\n", i);
        if (j == std::string_view::npos) j = text.size();
        Add(std::string(text.substr(i, j - i)));
        if (j < text.size() && text[j] == '\r') ++j;      // CR LF, or a lone CR
        else if (j < text.size()) { ++j; }                 // a lone LF
        if (j < text.size() && text[j] == '\n' && text[j - 1] == '\r') ++j;
        i = j;
    }
}

namespace {
std::string ReadWholeFile(const char* call, const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Exception(std::string(call) + ": \"" + path + "\": cannot open the file");
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw Exception(std::string(call) + ": \"" + path + "\": cannot read the file");
    return data;
}
void WriteWholeFile(const char* call, const std::string& path, const void* data, size_t size) {
    WriteFileAtomically(path, std::string_view(static_cast<const char*>(data), size), call);
}
} // namespace

void StringList::LoadFromFile(const std::string& path) { SetText(ReadWholeFile("StringList.LoadFromFile", path)); }

void StringList::SaveToFile(const std::string& path) const {
    std::string t = Text();
    WriteWholeFile("StringList.SaveToFile", path, t.data(), t.size());
}

// ---- MemoryStream

void MemoryStream::SetPosition(int64_t pos) { pos_ = std::clamp<int64_t>(pos, 0, Size()); }

void MemoryStream::SetSize(int64_t size) {
    data_.resize(static_cast<size_t>(std::max<int64_t>(size, 0)));
    if (pos_ > Size()) pos_ = Size();
}

size_t MemoryStream::Read(void* buffer, size_t count) {
    size_t avail = static_cast<size_t>(Size() - pos_);
    size_t n = std::min(count, avail);
    if (n) std::copy_n(data_.data() + pos_, n, static_cast<uint8_t*>(buffer));
    pos_ += static_cast<int64_t>(n);
    return n;
}

void MemoryStream::Write(const void* buffer, size_t count) {
    size_t end = static_cast<size_t>(pos_) + count;
    if (end > data_.size()) data_.resize(end);
    if (count) std::copy_n(static_cast<const uint8_t*>(buffer), count, data_.data() + pos_);
    pos_ = static_cast<int64_t>(end);
}

void MemoryStream::LoadFromFile(const std::string& path) {
    std::string d = ReadWholeFile("MemoryStream.LoadFromFile", path);
    data_.assign(d.begin(), d.end());
    pos_ = 0;
}

void MemoryStream::SaveToFile(const std::string& path) const {
    WriteWholeFile("MemoryStream.SaveToFile", path, data_.data(), data_.size());
}

} // namespace fw
