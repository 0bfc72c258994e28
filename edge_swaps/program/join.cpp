#include "join.hpp"

#include "byte_streams.hpp"
#include "process.hpp"

#include <charconv>
#include <cmath>
#include <limits>

namespace edge_swaps {

namespace {

using common::format;

// One value of a row, as value_text writes it; false if it is not one.
bool read_value(const statistic_column& c, std::string_view text, statistic_value& v) {
    const char* end = text.data() + text.size();
    if (c.row->parts[c.part].count) {
        const auto r = std::from_chars(text.data(), end, v.count);
        return r.ec == std::errc() && r.ptr == end;
    }
    if (text == "nan") return v.ratio = std::numeric_limits<double>::quiet_NaN(), true;
    const auto r = std::from_chars(text.data(), end, v.ratio);
    return r.ec == std::errc() && r.ptr == end && std::isfinite(v.ratio);
}

// A row "k,v1,...,vC" into its sample's place; "" or why not.
std::string read_row(std::string_view line, study& st, std::vector<bool>& seen, std::uint32_t* k) {
    const std::size_t width = st.columns.size();
    std::size_t at = line.find(',');
    const auto r = std::from_chars(line.data(), line.data() + std::min(at, line.size()), *k);
    if (r.ec != std::errc() || r.ptr != line.data() + std::min(at, line.size())) return "no sample number";
    if (*k >= seen.size()) return format("sample %u, and the run has %zu", *k, seen.size());
    if (seen[*k]) return format("sample %u again", *k);
    for (std::size_t c = 0; c < width; ++c) {
        if (at == std::string_view::npos) return format("%zu values, and the statistics have %zu", c, width);
        const std::size_t next = line.find(',', at + 1);
        const std::string_view text = line.substr(at + 1, next == std::string_view::npos ? line.npos : next - at - 1);
        if (!read_value(st.columns[c], text, st.rows[*k * width + c])) {
            return format("\"%s\" is not a value of %s", std::string(text).c_str(), column_name(st.columns[c]).c_str());
        }
        at = next;
    }
    if (at != std::string_view::npos) return format("more values than the statistics' %zu", width);
    seen[*k] = true;
    return "";
}

std::string read_file(const char* path, study& st, std::vector<bool>& seen, std::vector<std::string>& from) {
    line_reader reader;
    if (std::string why = reader_open(reader, path); !why.empty()) return why;
    std::string header;
    append_csv_header(st, header);
    header.pop_back();
    std::string why;
    std::string_view line;
    int got = next_line(reader, &line);
    if (got > 0 && line != header) {
        why = format("%s: line 1 is not the rows' header of these statistics (%s)", path, header.c_str());
    }
    while (why.empty() && got > 0 && (got = next_line(reader, &line)) > 0) {
        std::uint32_t k = 0;
        if (std::string bad = read_row(line, st, seen, &k); !bad.empty()) {
            why = format("%s: line %llu: %s", path, static_cast<unsigned long long>(reader.number), bad.c_str());
            if (bad.rfind("sample", 0) == 0 && k < from.size() && !from[k].empty()) why += " (first in " + from[k] + ")";
        } else {
            from[k] = path;
        }
    }
    if (why.empty() && got < 0) why = format("cannot read %s: %s", path, reader.source.error.c_str());
    if (why.empty() && reader.number == 0) why = format("%s is empty: no rows' header", path);
    reader_close(reader);
    return why;
}

// The samples none of the files held, as ranges: "5-9 and 12".
std::string missing_text(const std::vector<bool>& seen) {
    std::string text;
    std::uint32_t shown = 0;
    for (std::uint32_t k = 0; k < seen.size(); ++k) {
        if (seen[k]) continue;
        std::uint32_t last = k;
        while (last + 1 < seen.size() && !seen[last + 1]) ++last;
        if (shown++ == 8) return text + " and more";
        if (!text.empty()) text += ", ";
        text += std::to_string(k);
        if (last != k) text += "-" + std::to_string(last);
        k = last;
    }
    return text;
}

}  // namespace

std::string read_parts(const std::vector<const char*>& files, study& st) {
    const std::size_t samples = st.cpu_ns.size();
    std::vector<bool> seen(samples, false);
    std::vector<std::string> from(samples);
    for (const char* path : files) {
        if (std::string why = read_file(path, st, seen, from); !why.empty()) return why;
    }
    std::size_t missing = 0;
    for (const bool s : seen) missing += !s;
    if (missing) {
        return format("the parts' rows hold %zu of the %zu samples: samples %s are in none of them", samples - missing,
                      samples, missing_text(seen).c_str());
    }
    return "";
}

}  // namespace edge_swaps
