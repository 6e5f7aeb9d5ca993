// What the tools tell their users: the library's messages without the
// "Class.Method: " of the call that raised them, output names checked before
// anything is rendered, and the checks that turn into warnings.
//
//     std::cerr << "orvane-render: warning: " << file << ": " << orvtool::PlainMessage(w, file) << "\n";
//     std::string why;
//     if (!orvtool::CheckOutputFile("out/scene.png", why)) ...   // why: "its folder \"out\" does not exist"
#pragma once
#include <cstdint>
#include <string>

namespace fw::gfx {
class Bitmap;
}

namespace orvtool {

// Message without the library's call names ("TOrvExchange.LoadfromFile: ",
// "Bitmap.SaveToPNG: ") and, when File is given, without the quoted File
// that follows one ("\"a.xml\", line 3, ..." becomes "line 3, ...").
std::string PlainMessage(const std::string& Message, const std::string& File = "");

// Why a file could not be written, from a writer's message: the system's
// reason ("No space left on device") where the message ends with one.
std::string WriteFailureReason(const std::string& Message, const std::string& File);

// Whether File can be written as a new or replaced file, checked without
// touching it: its name within the system's limits, its folder existing and
// a folder, File itself no folder. False with Why in plain words.
bool CheckOutputFile(const std::string& File, std::string& Why);

// Whether a document path names a regular file that can be opened for
// reading, checked without blocking (a FIFO or a device is refused before
// it is opened). False with Why in plain words ("... is a FIFO, not a scene
// document"); Missing is set when nothing is there or it is no file at all.
bool CheckInputFile(const std::string& File, std::string& Why, bool& Missing);

// True when every pixel of Image is Background (a colour value, red in the
// low byte): a picture of nothing.
bool OnlyBackground(const fw::gfx::Bitmap& Image, uint32_t Background);

} // namespace orvtool
