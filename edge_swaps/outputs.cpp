#include "outputs.hpp"

#include "process.hpp"

namespace edge_swaps {

namespace {

const char* const program = "edge_swaps";

}  // namespace

std::string output_name(const char* pattern, std::uint32_t k) {
    std::string name = pattern;
    const std::string number = std::to_string(k);
    for (std::size_t at = name.find("{}"); at != std::string::npos; at = name.find("{}", at + number.size())) {
        name.replace(at, 2, number);
    }
    return name;
}

outputs open_outputs(const options& o) {
    outputs out;
    if (!o.output) return out;
    out.targets.resize(o.samples);
    output_reserve(o.samples);
    if (std::string why = output_open(output_name(o.output, 0).c_str(), out.targets[0]); !why.empty()) {
        common::refuse(program, "%s", why.c_str());
    }
    if (out.targets[0].to_stdout) out.report = stderr;
    return out;
}

sample_sink output_sink(const options& o, outputs& out, const graph_input& in) {
    if (o.output) {
        std::vector<std::string> notes;
        if (std::string why = output_plan(out.targets[0], in, o.kind(), out.layout, &notes); !why.empty()) {
            common::refuse(program, "%s", why.c_str());
        }
        for (const std::string& note : notes) std::fprintf(stderr, "output: %s\n", note.c_str());
    }
    return [&o, &out, &in](std::uint32_t k, const std::vector<edge>& edges) -> std::string {
        if (!o.output) return "";
        output_target& t = out.targets[k];
        if (k > 0) {
            if (std::string why = output_open(output_name(o.output, k).c_str(), t); !why.empty()) return why;
        }
        return output_write(t, out.layout, in, edges);
    };
}

void commit_outputs(outputs& out) {
    for (output_target& t : out.targets) {
        if (std::string why = output_commit(t); !why.empty()) common::refuse(program, "%s", why.c_str());
    }
}

}  // namespace edge_swaps
