// The house the code draws: which source file calls which, read from the
// symbols each object file of the modules (imglib, the formats, the
// builder's and the viewer's libraries) defines and needs. Calls go one way,
// so that no file calls back, directly or by way of others, into one that
// calls it: each can be read, tested and replaced with only what is beneath
// it.
#include <gtest/gtest.h>

#include <cxxabi.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "testutil.h"

namespace {

struct ObjectFile {
    std::string source;  // the source file it was built from, as the tree names it
    std::set<std::string> defined, needed;
};

// "imglib/CMakeFiles/imglib.dir/src/edit.cpp.o" names imglib/src/edit.cpp.
std::string sourceOf(const std::string &object)
{
    std::size_t dir = object.find(".dir/");
    std::string rest = dir == std::string::npos ? object : object.substr(dir + 5);
    std::size_t dot = rest.rfind('.');
    if (dot != std::string::npos && (rest.compare(dot, 2, ".o") == 0 || rest.compare(dot, 4, ".obj") == 0))
        rest.erase(dot);
    return object.find("/imglib.dir/") != std::string::npos ? "imglib/" + rest : rest;
}

std::string demangled(const std::string &symbol)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void *)> name(
        abi::__cxa_demangle(symbol.c_str(), nullptr, nullptr, &status), std::free);
    return status == 0 && name ? std::string(name.get()) : symbol;
}

// Reads each object's global symbols through nm. Symbols that several
// objects may define (inline functions, template instances) belong to no
// one file and are left out. False when nm cannot read the objects.
bool readObjects(std::vector<ObjectFile> &objects)
{
    std::istringstream list(readFile(HOUSE_OBJECTS));
    for (std::string path; std::getline(list, path);) {
        if (path.empty())
            continue;
        RunResult r = runCommand("nm -P " + shellQuote(path));
        if (r.status != 0)
            return false;
        ObjectFile object{sourceOf(path), {}, {}};
        std::istringstream lines(r.out);
        for (std::string line; std::getline(lines, line);) {
            std::istringstream fields(line);
            std::string name, type;
            if (!(fields >> name >> type) || type.size() != 1)
                continue;
            if (type == "U")
                object.needed.insert(name);
            else if (type == "T" || type == "D" || type == "B" || type == "R")
                object.defined.insert(name);
        }
        objects.push_back(std::move(object));
    }
    return !objects.empty();
}

struct Edge {
    std::size_t to;
    std::string symbol;  // one of the symbols the call goes through
};
using Graph = std::vector<std::vector<Edge>>;

Graph callGraph(const std::vector<ObjectFile> &objects)
{
    std::map<std::string, std::size_t> definer;
    for (std::size_t i = 0; i < objects.size(); i++) {
        for (const std::string &s : objects[i].defined)
            definer.emplace(s, i);
    }
    Graph graph(objects.size());
    for (std::size_t i = 0; i < objects.size(); i++) {
        std::map<std::size_t, std::string> to;
        for (const std::string &s : objects[i].needed) {
            auto d = definer.find(s);
            if (d != definer.end() && d->second != i)
                to.emplace(d->second, s);
        }
        for (const auto &[j, s] : to)
            graph[i].push_back(Edge{j, s});
    }
    return graph;
}

// The strongly connected components of more than one file: every circle of
// calls lies within one of them (Tarjan's algorithm).
std::vector<std::vector<std::size_t>> circles(const Graph &graph)
{
    const std::size_t n = graph.size();
    constexpr std::size_t NONE = static_cast<std::size_t>(-1);
    std::vector<std::size_t> index(n, NONE), low(n, 0);
    std::vector<bool> onStack(n, false);
    std::vector<std::size_t> stack;
    std::vector<std::vector<std::size_t>> found;
    std::size_t counter = 0;
    // Iterative, each frame a file and the next of its edges to follow.
    for (std::size_t start = 0; start < n; start++) {
        if (index[start] != NONE)
            continue;
        std::vector<std::pair<std::size_t, std::size_t>> frames{{start, 0}};
        index[start] = low[start] = counter++;
        stack.push_back(start);
        onStack[start] = true;
        while (!frames.empty()) {
            auto &[v, next] = frames.back();
            if (next < graph[v].size()) {
                std::size_t w = graph[v][next++].to;
                if (index[w] == NONE) {
                    index[w] = low[w] = counter++;
                    stack.push_back(w);
                    onStack[w] = true;
                    frames.emplace_back(w, 0);
                } else if (onStack[w] && index[w] < low[v]) {
                    low[v] = index[w];
                }
                continue;
            }
            std::size_t done = v;
            frames.pop_back();
            if (!frames.empty() && low[done] < low[frames.back().first])
                low[frames.back().first] = low[done];
            if (low[done] == index[done]) {
                std::vector<std::size_t> component;
                std::size_t w;
                do {
                    w = stack.back();
                    stack.pop_back();
                    onStack[w] = false;
                    component.push_back(w);
                } while (w != done);
                if (component.size() > 1)
                    found.push_back(component);
            }
        }
    }
    return found;
}

TEST(House, NoFileCallsBackIntoOneThatCallsIt)
{
    if (!haveCommand("nm"))
        GTEST_SKIP() << "nm is not installed";
    std::vector<ObjectFile> objects;
    if (!readObjects(objects))
        GTEST_SKIP() << "nm cannot read this build's object files";
    Graph graph = callGraph(objects);

    // The drawing sees the calls the house is known to make, so that an
    // empty drawing does not pass for a sound one.
    auto calls = [&](const std::string &from, const std::string &to) {
        for (std::size_t i = 0; i < objects.size(); i++) {
            if (objects[i].source != from)
                continue;
            for (const Edge &e : graph[i]) {
                if (objects[e.to].source == to)
                    return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(calls("imglib/src/edit.cpp", "imglib/src/scale.cpp"));
    EXPECT_TRUE(calls("driver/build.cpp", "driver/scriptfile.cpp"));
    EXPECT_TRUE(calls("view/intake.cpp", "hex/record.cpp"));
    EXPECT_TRUE(calls("driver/outputs.cpp", "common/placing.cpp"));

    for (const std::vector<std::size_t> &circle : circles(graph)) {
        std::string text;
        std::set<std::size_t> members(circle.begin(), circle.end());
        for (std::size_t i : circle) {
            for (const Edge &e : graph[i]) {
                if (members.count(e.to) != 0)
                    text += "\n  " + objects[i].source + " -> " + objects[e.to].source + " (" +
                            demangled(e.symbol) + ")";
            }
        }
        ADD_FAILURE() << "these files call each other:" << text;
    }
}

}  // namespace
