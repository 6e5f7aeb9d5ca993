// Form descriptions: a readable text form of a tree of components and their
// published values (docs/form-descriptions.md describes the format).
//
//     object Form1 : TForm1 {
//       Caption = "Orvane: Bouncing ball"
//       object OrvView1 : TOrvView {
//         Camera = OrvPerspectiveCamera1
//         OnRender = OrvView1Render
//         Coordinates {
//           Visible = false
//         }
//       }
//     }
//
// Numbers always use "." whatever the locale.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace fw {

class Component;
class Persistent;

// How deep objects may be nested in a description, and sub-object blocks
// inside an object. A description nested deeper is refused, naming the line,
// before anything is created. Chosen from measurement: reading a description at this depth
// takes a small part of the stack, also in the sanitizer build.
inline constexpr int MaxFormNesting = 1000;

// The description of root, the components root owns (nested by their parent
// component) and their published values.
std::string WriteComponentText(Component& root);

// Reads a description into root: root's own values, then its components,
// created by class name through the streaming class registry (or reused when
// root already owns one of that name). Component references and events are
// bound after everything is created; event handlers are found by name through
// root.FindMethod. Every component read has its loading flag set while this
// runs and gets Loaded() at the end. Raises Exception naming the line and
// what was wrong for a malformed description, one nested deeper than
// MaxFormNesting, an unknown class, property, component or handler, and
// ConvertError for a malformed number.
void ReadComponentText(std::string_view text, Component& root);
// The same, telling what it read but did not take: an enumeration ordinal
// outside its type (ignored), and a value the property's setter refused
// (out of its range; the property keeps its value). Each warning is added
// to Warnings naming the line, the object and the property:
//   ReadComponentText: line 7: Ball1.Slices = -3 was not taken; the value is 10
void ReadComponentText(std::string_view text, Component& root, std::vector<std::string>& warnings);

// The same for one persistent object without a component tree: its
// published values and defined entries only.
std::string WriteObjectText(Persistent& object);
void ReadObjectText(std::string_view text, Persistent& object);
void ReadObjectText(std::string_view text, Persistent& object, std::vector<std::string>& warnings);

} // namespace fw
