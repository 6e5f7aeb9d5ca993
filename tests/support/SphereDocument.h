// A large scene document for tests and benchmarks: Count named spheres
// ("Sphere1", ...) of radius 0.1 (10 slices, 10 stacks) on a grid of
// 100 x 100 per layer, 0.25 apart (x, then y, then z), linked to one node
// named "Scene", saved through TOrvExchange.
#pragma once
#include <string>

namespace orvtest {

void WriteSphereDocument(const std::string& File, int Count);

} // namespace orvtest
