// A large scene for tests and benchmarks: Count named spheres ("Sphere1", ...)
// of radius 0.1 (10 slices, 10 stacks; with DistinctSizes sphere i has radius
// 0.1 + i * 1e-7) on a grid of 100 x 100 per layer, 0.25 apart (x, then y,
// then z), linked to one node named "Scene". The document is written with
// 17 significant digits, so the scene loaded from it is the one built.
#pragma once
#include <string>

namespace fw {
class Component;
}
class TOrvNode;

namespace orvtest {

// Creates the Count spheres with Owner as their owner and links them to Root,
// as a program building the scene in code would.
void AddSpheres(fw::Component* Owner, TOrvNode* Root, int Count, bool DistinctSizes = false);
// Sphere Index of that grid alone (named "Sphere" Index+1).
void AddSphere(fw::Component* Owner, TOrvNode* Root, int Index, bool DistinctSizes = false);

// The digits the document is written with (TOrvExchange::Decimals).
inline constexpr int kSphereDocumentDecimals = 17;

// The same scene saved through TOrvExchange into File.
void WriteSphereDocument(const std::string& File, int Count, bool DistinctSizes = false);

} // namespace orvtest
