// The include graph of lib/ and platform/: every #include line of every .h and
// .cpp, resolved as the build resolves it, held to the layer order, the privacy
// of the ui backends and of the detail/ headers, the owners of the system
// dependencies, and a lib/ module graph without cycles. The checks take a root
// folder: small broken trees written to a temporary folder show each message,
// then the source tree itself is checked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// The rules
// ---------------------------------------------------------------------------

// The layers from the bottom up, each with the folders it holds, as
// cmake/OrvaneLayers.txt lists them (the build orders lib/ by the same file).
// A folder's detail/ subfolder belongs to the folder's layer. An include may
// go to its own layer or a lower one.
struct Layer {
    std::string name;
    std::vector<std::string> folders;
};
std::vector<Layer> ReadLayers(const fs::path& file) {
    std::vector<Layer> layers;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        Layer l;
        if (!(words >> l.name)) continue;
        for (std::string f; words >> f;) l.folders.push_back(f);
        layers.push_back(std::move(l));
    }
    return layers;
}
const std::vector<Layer> kLayers = ReadLayers(fs::path(ORVANE_SOURCE_DIR) / "cmake" / "OrvaneLayers.txt");

// The lib/ folders in the order of ORVANE_LIB_FOLDERS (lib/CMakeLists.txt):
// each is on the include path, and its *.h are installed.
std::vector<std::string> LibFolders() {
    std::vector<std::string> out;
    for (const Layer& l : kLayers)
        for (const std::string& f : l.folders)
            if (f.rfind("lib/", 0) == 0) out.push_back(f);
    return out;
}

// Who may include a system dependency: the folders (with everything below
// them) that own it.
struct SystemRule {
    std::string dependency;
    std::function<bool(const std::string& header)> matches; // <header> or a macro name
    std::vector<std::string> owners;
    std::string ownersText;
};
bool StartsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }
const std::vector<SystemRule>& SystemRules() {
    static const std::vector<SystemRule> rules = {
        {"FLTK", [](const std::string& h) { return StartsWith(h, "FL/"); }, {"platform/ui/desktop/"},
         "platform/ui/desktop"},
        {"EGL", [](const std::string& h) { return StartsWith(h, "EGL/"); }, {"platform/gl/"}, "platform/gl"},
        {"X11", [](const std::string& h) { return StartsWith(h, "X11/"); },
         {"platform/gl/", "platform/ui/desktop/"}, "platform/gl and platform/ui/desktop"},
        {"OpenGL", [](const std::string& h) { return StartsWith(h, "GL/"); }, {"platform/gl/", "lib/"},
         "platform/gl and lib"},
        {"FreeType",
         [](const std::string& h) { return h == "ft2build.h" || StartsWith(h, "freetype/") || StartsWith(h, "FT_"); },
         {"platform/gfx/"}, "platform/gfx"},
        {"fontconfig", [](const std::string& h) { return StartsWith(h, "fontconfig/"); }, {"platform/gfx/"},
         "platform/gfx"},
        {"stb", [](const std::string& h) { return StartsWith(h, "stb_") && h.ends_with(".h"); }, {"platform/gfx/"},
         "platform/gfx"},
        {"assimp", [](const std::string& h) { return StartsWith(h, "assimp/"); }, {"lib/models/"}, "lib/models"},
    };
    return rules;
}

std::string Folder(const std::string& rel) { return fs::path(rel).parent_path().generic_string(); }

// The folder a file belongs to: its own, or the one above its detail/.
std::string OwnerFolder(const std::string& rel) {
    std::string folder = Folder(rel);
    if (fs::path(folder).filename() == "detail") folder = Folder(folder);
    return folder;
}

std::optional<size_t> LayerOf(const std::string& rel) {
    const std::string folder = OwnerFolder(rel);
    for (size_t i = 0; i < kLayers.size(); ++i)
        for (const std::string& f : kLayers[i].folders)
            if (f == folder) return i;
    return std::nullopt;
}

bool IsBackend(const std::string& rel) {
    return StartsWith(rel, "platform/ui/desktop/") || StartsWith(rel, "platform/ui/headless/");
}
bool IsPrivate(const std::string& rel) { return rel.find("/detail/") != std::string::npos || IsBackend(rel); }


// As lib/CMakeLists.txt installs them: lib/<folder>/*.h of the listed folders,
// and the platform headers outside detail/ and the backends.
bool IsInstalledHeader(const std::string& rel) {
    if (!rel.ends_with(".h") || IsPrivate(rel)) return false;
    if (StartsWith(rel, "platform/")) return true;
    const std::vector<std::string> libs = LibFolders();
    return std::find(libs.begin(), libs.end(), Folder(rel)) != libs.end();
}

// ---------------------------------------------------------------------------
// The graph
// ---------------------------------------------------------------------------

struct Include {
    int line = 0;
    char kind = '"';    // '"' quoted, '<' angle, 'm' a macro name
    std::string text;   // between the delimiters, or the macro name
    std::string target; // a quoted include's file, relative to the root; empty if none
};
struct SourceFile {
    std::string rel; // relative to the root, '/' separated
    std::vector<Include> includes;
};

std::vector<Include> ReadIncludes(const fs::path& file) {
    static const std::regex line_re(R"re(^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>|([A-Za-z_][A-Za-z0-9_]*)))re");
    std::vector<Include> out;
    std::ifstream in(file);
    std::string line;
    std::smatch m;
    for (int n = 1; std::getline(in, line); ++n) {
        if (!std::regex_search(line, m, line_re)) continue;
        Include inc;
        inc.line = n;
        if (m[1].matched) inc.kind = '"', inc.text = m[1];
        else if (m[2].matched) inc.kind = '<', inc.text = m[2];
        else inc.kind = 'm', inc.text = m[3];
        out.push_back(inc);
    }
    return out;
}

// A quoted include as the build finds it: next to the including file, then
// from the source root ("platform/..."), then in each lib/<folder> on the
// include path, in the folders' order, then from lib/ ("scene/detail/...").
std::string Resolve(const fs::path& root, const std::string& from, const std::string& text) {
    std::vector<fs::path> bases = {root / Folder(from), root};
    for (const std::string& f : LibFolders()) bases.push_back(root / f);
    bases.push_back(root / "lib");
    for (const fs::path& base : bases) {
        fs::path p = (base / text).lexically_normal();
        if (fs::is_regular_file(p)) return p.lexically_relative(root).generic_string();
    }
    return "";
}

std::vector<SourceFile> ReadTree(const fs::path& root) {
    std::vector<SourceFile> files;
    for (const char* top : {"lib", "platform"}) {
        if (!fs::is_directory(root / top)) continue;
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(root / top)) {
            const std::string ext = e.path().extension().string();
            if (!e.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
            SourceFile f;
            f.rel = e.path().lexically_relative(root).generic_string();
            f.includes = ReadIncludes(e.path());
            files.push_back(std::move(f));
        }
    }
    std::sort(files.begin(), files.end(), [](const SourceFile& a, const SourceFile& b) { return a.rel < b.rel; });
    for (SourceFile& f : files)
        for (Include& inc : f.includes)
            if (inc.kind == '"') inc.target = Resolve(root, f.rel, inc.text);
    return files;
}

std::string Stem(const std::string& rel) { return (fs::path(rel).parent_path() / fs::path(rel).stem()).generic_string(); }

// The lib/ module of each file: a header and the sources of its name; a source
// without a header of its name joins the module of its first quoted include
// when that header is in its folder, and is a module of its own otherwise.
std::map<std::string, std::string> LibModules(const std::vector<SourceFile>& files) {
    std::set<std::string> headers;
    for (const SourceFile& f : files)
        if (StartsWith(f.rel, "lib/") && f.rel.ends_with(".h")) headers.insert(f.rel);
    std::map<std::string, std::string> module;
    for (const SourceFile& f : files) {
        if (!StartsWith(f.rel, "lib/")) continue;
        std::string m = Stem(f.rel);
        if (f.rel.ends_with(".cpp") && !headers.count(m + ".h")) {
            auto first = std::find_if(f.includes.begin(), f.includes.end(), [](const Include& i) { return i.kind == '"'; });
            if (first != f.includes.end() && headers.count(first->target) && Folder(first->target) == Folder(f.rel))
                m = Stem(first->target);
        }
        module[f.rel] = m;
    }
    return module;
}

// Strongly connected components (Tarjan) of a directed graph.
std::vector<std::vector<std::string>> StronglyConnected(const std::map<std::string, std::set<std::string>>& edges) {
    std::map<std::string, int> index, low;
    std::set<std::string> onStack;
    std::vector<std::string> stack;
    std::vector<std::vector<std::string>> components;
    int next = 0;
    std::function<void(const std::string&)> visit = [&](const std::string& v) {
        index[v] = low[v] = next++;
        stack.push_back(v);
        onStack.insert(v);
        if (auto it = edges.find(v); it != edges.end())
            for (const std::string& w : it->second) {
                if (!index.count(w)) {
                    visit(w);
                    low[v] = std::min(low[v], low[w]);
                } else if (onStack.count(w)) {
                    low[v] = std::min(low[v], index[w]);
                }
            }
        if (low[v] != index[v]) return;
        std::vector<std::string> component;
        std::string w;
        do {
            w = stack.back();
            stack.pop_back();
            onStack.erase(w);
            component.push_back(w);
        } while (w != v);
        std::sort(component.begin(), component.end());
        components.push_back(component);
    };
    for (const auto& [v, _] : edges)
        if (!index.count(v)) visit(v);
    return components;
}

// Every fault of the tree under root, one sentence each, in file order and
// then the module cycles.
std::vector<std::string> CheckIncludeGraph(const fs::path& root) {
    const std::vector<SourceFile> files = ReadTree(root);
    if (files.empty()) return {"no .h or .cpp files under " + root.string() + "/lib or /platform"};
    std::vector<std::string> faults;
    for (const SourceFile& f : files) {
        const std::optional<size_t> layer = LayerOf(f.rel);
        if (!layer) faults.push_back(f.rel + " is in no layer: its folder needs a place in the layer order");
        for (const Include& inc : f.includes) {
            const std::string edge = f.rel + " includes ";
            const std::string header = inc.kind == '<' ? inc.text : inc.kind == 'm' ? inc.text : "";
            if (inc.kind == '"' && inc.target.empty()) {
                // stb is found on a system include path, quoted or not.
                if (StartsWith(inc.text, "stb_") && inc.text.ends_with(".h")) {
                    if (!StartsWith(f.rel, "platform/gfx/"))
                        faults.push_back(edge + "\"" + inc.text + "\": stb belongs to platform/gfx");
                } else {
                    faults.push_back(edge + "\"" + inc.text +
                                     "\", which resolves to no file (its folder, the source root, lib/<folder>)");
                }
                continue;
            }
            if (!header.empty()) {
                bool known = false;
                for (const SystemRule& r : SystemRules()) {
                    if (!r.matches(header)) continue;
                    known = true;
                    bool owned = std::any_of(r.owners.begin(), r.owners.end(),
                                             [&](const std::string& o) { return StartsWith(f.rel, o); });
                    if (!owned)
                        faults.push_back(edge + (inc.kind == '<' ? "<" + header + ">" : header) + ": " + r.dependency +
                                         " belongs to " + r.ownersText);
                }
                if (inc.kind == 'm' && !known)
                    faults.push_back(edge + "the macro " + header + ", which the test cannot resolve");
                continue;
            }
            const std::string& to = inc.target;
            const std::optional<size_t> toLayer = LayerOf(to);
            if (!toLayer)
                faults.push_back(edge + to + ", which is in no layer");
            else if (layer && *toLayer > *layer)
                faults.push_back(edge + to + ": " + kLayers[*layer].name + " may not reach " + kLayers[*toLayer].name);
            if (IsBackend(to) && !StartsWith(f.rel, "platform/ui/"))
                faults.push_back(edge + to + ": only platform/ui reaches its backends");
            // "detail/X.h" of another folder finds its header only through
            // the include path, where a detail/X.h of the including folder
            // would take its place.
            if (StartsWith(to, "lib/") && to.find("/detail/") != std::string::npos &&
                OwnerFolder(to) != OwnerFolder(f.rel) && inc.text != to.substr(4))
                faults.push_back(edge + to + " as \"" + inc.text + "\": a private header of another folder is spelled \"" +
                                 to.substr(4) + "\"");
            if (IsInstalledHeader(f.rel) && IsPrivate(to))
                faults.push_back(edge + to + ": an installed header may not include a private header");
        }
    }

    // Module cycles in lib/ only. platform/ has two known couplings that are
    // left alone: in ui, Control <-> Forms (Forms.h includes Control.h and
    // Control.cpp includes Forms.h; Application, Screen and detail/Backend
    // join the same component through their sources), and in gl, Wgl <->
    // detail/EglDisplay.
    const std::map<std::string, std::string> module = LibModules(files);
    std::map<std::string, std::set<std::string>> edges;
    for (const SourceFile& f : files) {
        auto from = module.find(f.rel);
        if (from == module.end()) continue;
        edges[from->second];
        for (const Include& inc : f.includes) {
            auto to = module.find(inc.target);
            if (to != module.end() && to->second != from->second) edges[from->second].insert(to->second);
        }
    }
    std::vector<std::vector<std::string>> cycles;
    for (std::vector<std::string>& c : StronglyConnected(edges))
        if (c.size() > 1) cycles.push_back(std::move(c));
    std::sort(cycles.begin(), cycles.end());
    for (const std::vector<std::string>& c : cycles) {
        std::string text = "module cycle in lib:";
        for (size_t i = 0; i < c.size(); ++i) text += (i ? ", " : " ") + c[i];
        faults.push_back(text);
    }
    return faults;
}

// ---------------------------------------------------------------------------
// Small trees
// ---------------------------------------------------------------------------

using Tree = std::map<std::string, std::string>; // path -> contents

// A tree that keeps every rule, with something of each kind the rules allow:
// relative, root and lib-folder includes, a private helper used across
// folders, a source without a header of its own, the system headers in their
// owners' folders, and a platform coupling (not checked for cycles).
const Tree kCleanTree = {
    {"platform/core/Component.h", "#pragma once\n#include <string>\n"},
    {"platform/gfx/Font.cpp",
     "#include \"platform/gfx/Font.h\"\n#include <ft2build.h>\n#include FT_FREETYPE_H\n"
     "#include <fontconfig/fontconfig.h>\n#include \"stb_image.h\"\n"},
    {"platform/gfx/Font.h", "#pragma once\n#include \"../core/Component.h\"\n"},
    {"platform/gl/Wgl.h", "#pragma once\n#include \"../gfx/Font.h\"\n"},
    {"platform/gl/Wgl.cpp", "#include \"platform/gl/Wgl.h\"\n#include \"platform/gl/detail/Egl.h\"\n#include <GL/gl.h>\n"},
    {"platform/gl/detail/Egl.h", "#pragma once\n#include <EGL/egl.h>\n#include <X11/Xlib.h>\n#include \"platform/gl/Wgl.h\"\n"},
    {"platform/ui/Control.h", "#pragma once\n#include \"../core/Component.h\"\n#include \"../gl/Wgl.h\"\n"},
    {"platform/ui/Control.cpp", "#include \"platform/ui/Control.h\"\n#include \"platform/ui/Forms.h\"\n"},
    {"platform/ui/Forms.h", "#pragma once\n#include \"Control.h\"\n"},
    {"platform/ui/detail/Backend.h", "#pragma once\n#include \"platform/ui/Forms.h\"\n"},
    {"platform/ui/desktop/Desktop.cpp",
     "#include \"platform/ui/detail/Backend.h\"\n#include <FL/Fl.H>\n#include <X11/Xlib.h>\n"},
    {"platform/ui/headless/Headless.h", "#pragma once\n#include \"platform/ui/detail/Backend.h\"\n"},
    {"platform/ui/headless/Headless.cpp", "#include \"platform/ui/headless/Headless.h\"\n"},
    {"lib/foundation/OrvMath.h", "#pragma once\n#include <cmath>\n"},
    {"lib/scene/OrvComp.h", "#pragma once\n#include \"OrvMath.h\"\n#include \"platform/ui/Control.h\"\n"},
    {"lib/scene/OrvComp.cpp", "#include \"OrvComp.h\"\n#include \"detail/Hooks.h\"\n#include <GL/gl.h>\n"},
    {"lib/scene/detail/Hooks.h", "#pragma once\n#include \"OrvMath.h\"\n"},
    {"lib/state/OrvMat.cpp", "#include \"OrvComp.h\"\n#include \"scene/detail/Hooks.h\"\n"},
    {"lib/view/OrvView.h", "#pragma once\n#include \"OrvComp.h\"\n"},
    {"lib/view/OrvView.cpp", "#include \"OrvView.h\"\n"},
    {"lib/view/OrvViewPick.cpp", "#include \"OrvView.h\"\n#include \"OrvComp.h\"\n#include <GL/glu.h>\n"},
};

struct BrokenTree {
    const char* what;
    Tree changes; // added or replaced files
    std::vector<std::string> faults;
};

const std::vector<BrokenTree> kBrokenTrees = {
    {"the clean tree", {}, {}},
    {"lib upwards",
     {{"lib/scene/OrvCam.cpp", "#include \"OrvView.h\"\n"}},
     {"lib/scene/OrvCam.cpp includes lib/view/OrvView.h: scene may not reach view"}},
    {"platform upwards",
     {{"platform/gfx/Bitmap.h", "#pragma once\n#include \"../ui/Control.h\"\n"}},
     {"platform/gfx/Bitmap.h includes platform/ui/Control.h: platform/gfx may not reach platform/ui"}},
    {"a folder in no layer",
     {{"lib/extra/Thing.h", "#pragma once\n#include \"OrvMath.h\"\n"}},
     {"lib/extra/Thing.h is in no layer: its folder needs a place in the layer order"}},
    {"lib reaching a backend",
     {{"lib/view/OrvRun.cpp", "#include \"platform/ui/headless/Headless.h\"\n"}},
     {"lib/view/OrvRun.cpp includes platform/ui/headless/Headless.h: only platform/ui reaches its backends"}},
    {"an installed header with a private one",
     {{"lib/scene/OrvObj.h", "#pragma once\n#include \"detail/Hooks.h\"\n"}},
     {"lib/scene/OrvObj.h includes lib/scene/detail/Hooks.h: an installed header may not include a private header"}},
    {"an include that resolves to nothing",
     {{"lib/view/OrvView.cpp", "#include \"OrvView.h\"\n#include \"OrvGone.h\"\n"}},
     {"lib/view/OrvView.cpp includes \"OrvGone.h\", which resolves to no file (its folder, the source root, "
      "lib/<folder>)"}},
    {"FLTK outside the desktop backend",
     {{"platform/ui/Control.cpp", "#include \"platform/ui/Control.h\"\n#include <FL/Fl.H>\n"}},
     {"platform/ui/Control.cpp includes <FL/Fl.H>: FLTK belongs to platform/ui/desktop"}},
    {"EGL outside gl",
     {{"lib/view/OrvView.cpp", "#include \"OrvView.h\"\n#include <EGL/egl.h>\n"}},
     {"lib/view/OrvView.cpp includes <EGL/egl.h>: EGL belongs to platform/gl"}},
    {"FreeType and stb outside gfx",
     {{"platform/gl/Wgl.cpp", "#include \"platform/gl/Wgl.h\"\n#include FT_FREETYPE_H\n#include \"stb_image.h\"\n"}},
     {"platform/gl/Wgl.cpp includes FT_FREETYPE_H: FreeType belongs to platform/gfx",
      "platform/gl/Wgl.cpp includes \"stb_image.h\": stb belongs to platform/gfx"}},
    {"OpenGL in the ui layer",
     {{"platform/ui/Forms.h", "#pragma once\n#include \"Control.h\"\n#include <GL/gl.h>\n"}},
     {"platform/ui/Forms.h includes <GL/gl.h>: OpenGL belongs to platform/gl and lib"}},
    {"another folder's private header spelled without its folder",
     {{"lib/state/OrvMat.cpp", "#include \"OrvComp.h\"\n#include \"detail/Hooks.h\"\n"}},
     {"lib/state/OrvMat.cpp includes lib/scene/detail/Hooks.h as \"detail/Hooks.h\": a private header of another "
      "folder is spelled \"scene/detail/Hooks.h\""}},
    {"a module cycle through a source without a header of its own",
     {{"lib/view/OrvCntrlBase.h", "#pragma once\n#include \"OrvView.h\"\n"},
      {"lib/view/OrvViewPick.cpp", "#include \"OrvView.h\"\n#include \"OrvCntrlBase.h\"\n"}},
     {"module cycle in lib: lib/view/OrvCntrlBase, lib/view/OrvView"}},
};

void PrintTo(const BrokenTree& tree, std::ostream* os) { *os << tree.what; }

class IncludeGraphTrees : public testing::TestWithParam<BrokenTree> {};

TEST_P(IncludeGraphTrees, ReportExactlyTheirFaults) {
    orvtest::TempDir dir;
    Tree tree = kCleanTree;
    for (const auto& [path, text] : GetParam().changes) tree[path] = text;
    for (const auto& [path, text] : tree) {
        fs::create_directories(fs::path(dir.File(path)).parent_path());
        orvtest::WriteFile(dir.File(path), text);
    }
    EXPECT_EQ(CheckIncludeGraph(dir.Path()), GetParam().faults);
}

INSTANTIATE_TEST_SUITE_P(Rules, IncludeGraphTrees, testing::ValuesIn(kBrokenTrees),
                         [](const testing::TestParamInfo<BrokenTree>& info) {
                             std::string name;
                             for (const char* c = info.param.what; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

TEST(IncludeGraph, ATreeWithoutSourcesIsAFault) {
    orvtest::TempDir dir;
    EXPECT_EQ(CheckIncludeGraph(dir.Path()).size(), 1u);
}

// ---------------------------------------------------------------------------
// The source tree
// ---------------------------------------------------------------------------

TEST(IncludeGraph, TheSourceTreeKeepsTheRules) {
    const std::vector<std::string> faults = CheckIncludeGraph(ORVANE_SOURCE_DIR);
    std::string text;
    for (const std::string& f : faults) text += "\n  " + f;
    EXPECT_TRUE(faults.empty()) << faults.size() << " include graph faults:" << text;
}

} // namespace
