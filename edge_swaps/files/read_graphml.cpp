// GraphML through libxml2's streaming reader: the file is read as it
// comes, never held whole, with no network, no DTD loaded, no entity
// declared (a file that declares one is refused before any is used) and no
// XInclude (its elements are ignored as any unknown one is).  An edge is
// directed by its own directed="true" or "false", else by the graph's
// edgedefault (none: undirected, as NetworkX reads it), and a graph without
// edges by its edgedefault.  A node or an edge gives each key one value.
// libxml2's messages, some of two lines ("Bytes: ..."), are joined into one.
#include "reading.hpp"

#include "process.hpp"

#include <iconv.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlreader.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <unordered_map>

namespace edge_swaps {

namespace {

using common::format;

int read_input(void* context, char* buffer, int size) {
    const long got = reader_read(*static_cast<line_reader*>(context), buffer, std::size_t(size));
    return got < 0 ? -1 : int(got);
}

struct xml_error {
    std::string message;
    int line = 0;
};

#if LIBXML_VERSION >= 21200
void keep_error(void* arg, const xmlError* e) {
#else
void keep_error(void* arg, xmlErrorPtr e) {
#endif
    auto* kept = static_cast<xml_error*>(arg);
    if (!kept->message.empty() || !e || !e->message) return;
    // Each run of blanks and line breaks one space, none at the ends.
    for (const char* c = e->message; *c; ++c) {
        const bool blank = *c == ' ' || *c == '\n' || *c == '\r' || *c == '\t';
        if (!blank) kept->message += *c;
        else if (!kept->message.empty() && kept->message.back() != ' ') kept->message += ' ';
    }
    while (!kept->message.empty() && kept->message.back() == ' ') kept->message.pop_back();
    kept->line = e->line;
}

// libxml2's own messages outside a parse (an encoding's conversion) are the
// parse's to say, once.
void say_nothing(void*, const char*, ...) {}

// The encoding an XML declaration names ("" for none): the declaration is
// ASCII, as the format was known by.
std::string declared_encoding(std::string_view head) {
    const std::string_view declaration = head.substr(0, head.find("?>"));
    const std::size_t at = declaration.find("encoding");
    if (at == std::string_view::npos) return "";
    const std::size_t quote = declaration.find_first_of("\"'", at);
    if (quote == std::string_view::npos) return "";
    const std::size_t end = declaration.find(declaration[quote], quote + 1);
    return end == std::string_view::npos ? "" : std::string(declaration.substr(quote + 1, end - quote - 1));
}

// Whether the encoding reads the bytes as the same ASCII text (an EBCDIC or
// UTF-16 one does not); an encoding iconv does not know is libxml2's to
// refuse.
bool reads_as_ascii(const std::string& encoding, std::string_view ascii) {
    const iconv_t cd = iconv_open("UTF-8", encoding.c_str());
    if (cd == iconv_t(-1)) return true;
    std::string in(ascii), out(ascii.size() * 4 + 4, '\0');
    char *from = in.data(), *to = out.data();
    std::size_t left = in.size(), room = out.size();
    const bool converted = iconv(cd, &from, &left, &to, &room) != std::size_t(-1) && left == 0;
    iconv_close(cd);
    return converted && std::string_view(out.data(), out.size() - room) == ascii;
}

// A declaration whose encoding contradicts its own bytes: "" or the refusal.
std::string check_encoding(reading& in) {
    std::size_t size;
    const char* head = peek(in.r, &size);
    if (!head) return "";
    std::string_view h(head, size);
    h.remove_prefix(std::min(h.size(), h.find_first_not_of(" \t\r\n")));
    if (h.substr(0, 5) != "<?xml") return "";
    const std::string encoding = declared_encoding(h);
    const std::size_t end = h.find("?>");
    if (encoding.empty() || end == std::string_view::npos || reads_as_ascii(encoding, h.substr(0, end))) return "";
    return in.at(1, format("the file declares the encoding \"%s\", but its declaration is ASCII, which %s does not "
                           "read: declare the encoding its bytes are in (UTF-8?)", shown(encoding).c_str(),
                           shown(encoding).c_str()));
}

// No entity, DTD or XInclude is ever fetched.
xmlParserInputPtr load_nothing(const char*, const char*, xmlParserCtxtPtr) { return nullptr; }

const char* const known_types[] = {"boolean", "int", "long", "float", "double", "string"};

struct key_info {
    std::string name, type;
    bool node = false, edge = false;
    bool known = true;
    int node_column = -1, edge_column = -1;
    bool has_default = false;
    std::string default_value;
    std::uint64_t given = ~std::uint64_t{0};  // the element that last gave a value
};

// An attribute of the current element, or "" with *present false.
std::string attribute(xmlTextReaderPtr x, const char* name, bool* present = nullptr) {
    xmlChar* v = xmlTextReaderGetAttribute(x, reinterpret_cast<const xmlChar*>(name));
    if (present) *present = v != nullptr;
    std::string s = v ? reinterpret_cast<const char*>(v) : "";
    xmlFree(v);
    return s;
}

bool declares_entities(xmlTextReaderPtr x) {
    const xmlNodePtr node = xmlTextReaderCurrentNode(x);
    const xmlDtdPtr dtd = node && node->doc ? node->doc->intSubset : nullptr;
    return dtd && (dtd->entities || dtd->pentities);
}

struct graphml {
    graphml(reading& r, xmlTextReaderPtr reader) : in(r), x(reader) {}
    reading& in;
    xmlTextReaderPtr x;
    std::unordered_map<std::string, key_info> keys;
    std::vector<std::string> key_order;
    bool positional = true;      // the k-th node's id is "n" k
    int graphs = 0;
    bool in_graph = false;
    enum { none, in_node, in_edge, in_key } owner = none;
    std::uint64_t element = 0;   // elements begun, to tell whose values are whose
    key_info* key = nullptr;     // the <key> being read
    key_info* data = nullptr;    // the <data> being read
    bool reading_text = false;
    std::string text;
    std::vector<std::pair<key_info*, std::string>> values;  // the current node's or edge's
    std::uint32_t source = 0, target = 0;
    bool edge_default = false;   // the graph's edgedefault is directed
    std::uint64_t graph_line = 0;
    bool edge_directed = false;  // the current edge's direction
    std::uint64_t edges_with_data = 0;
    std::vector<std::string> dropped;  // edge properties dropped, by name

    // The line of the element being read (the parser itself may be further on).
    std::uint64_t line() const {
        const xmlNodePtr node = xmlTextReaderCurrentNode(x);
        const long at = node ? xmlGetLineNo(node) : -1;
        return std::uint64_t(at > 0 ? at : xmlTextReaderGetParserLineNumber(x));
    }
    std::string refuse(const std::string& what) const { return in.at(line(), what); }

    // Keeps the current node's or edge's value of the <data> being read,
    // refusing a second value of its key.
    std::string keep_value(std::string value);
    std::string start_key();
    std::string start_node(bool empty);
    std::string end_node();
    std::string start_edge(bool empty);
    std::string end_edge();
    std::string element_begins();
    std::string element_ends();
    std::string run();
};

std::string graphml::start_key() {
    const std::string id = attribute(x, "id");
    bool named;
    std::string name = attribute(x, "attr.name", &named);
    if (!named) name = id;
    bool typed;
    std::string type = attribute(x, "attr.type", &typed);
    if (!typed) type = "string";
    const std::string domain = attribute(x, "for");
    key_info& k = keys[id];
    k = key_info{};
    k.name = name;
    k.type = type;
    k.node = domain == "node" || domain == "all" || domain.empty();
    k.edge = domain == "edge" || domain == "all" || domain.empty();
    k.known = std::find(std::begin(known_types), std::end(known_types), type) != std::end(known_types);
    key_order.push_back(id);
    if (!k.known && (k.node || k.edge)) {
        in.out.notes.push_back(format("the %s property %s of type %s is skipped (not one of GraphML's types)",
                                      k.node && k.edge ? "node and edge" : k.node ? "node" : "edge", quoted(name).c_str(),
                                      shown(type).c_str()));
    }
    if (k.known && k.node) {
        k.node_column = int(in.g.node_columns.size());
        text_column c;
        c.name = name;
        c.type = type;
        in.g.node_columns.push_back(std::move(c));
    }
    if (k.known && k.edge && in.options.keep_columns) {
        k.edge_column = int(in.g.edge_columns.size());
        text_column c;
        c.name = name;
        c.type = type;
        in.g.edge_columns.push_back(std::move(c));
    }
    return "";
}

std::string graphml::keep_value(std::string value) {
    for (const auto& [k, v] : values) {
        if (k != data) continue;
        return refuse(format("two values of the key \"%s\" in one <%s>: \"%s\" and \"%s\"", shown(k->name).c_str(),
                             owner == in_node ? "node" : "edge", shown(v).c_str(), shown(value).c_str()));
    }
    values.emplace_back(data, std::move(value));
    return "";
}

std::string graphml::start_node(bool empty) {
    bool has_id;
    const std::string id = attribute(x, "id", &has_id);
    if (!has_id) return refuse("a <node> without an id");
    std::uint32_t v;
    if (!in.g.node(id, 0, &v)) return in.stopped(line());
    positional = positional && id == "n" + std::to_string(in.g.declarations);
    bool twice;
    if (!in.g.declare(v, &twice)) return in.stopped(line());
    if (twice) return refuse("the node \"" + shown(id) + "\" is declared twice");
    owner = in_node;
    values.clear();
    return empty ? end_node() : "";
}

std::string graphml::end_node() {
    owner = none;
    const std::size_t row = in.g.declarations - 1;
    for (auto& [k, value] : values) {
        if (k->node_column < 0) continue;
        k->given = element;
        if (!in.g.put(in.g.node_columns[std::size_t(k->node_column)], row, value)) return in.stopped(line());
    }
    for (const std::string& id : key_order) {
        key_info& k = keys[id];
        if (k.node_column >= 0 && k.has_default && k.given != element) {
            if (!in.g.put(in.g.node_columns[std::size_t(k.node_column)], row, k.default_value)) return in.stopped(line());
        }
    }
    return "";
}

std::string graphml::start_edge(bool empty) {
    bool has_source, has_target;
    const std::string from = attribute(x, "source", &has_source), to = attribute(x, "target", &has_target);
    if (!has_source || !has_target) return refuse("an <edge> without a source and a target");
    bool own;
    const std::string directed = attribute(x, "directed", &own);
    if (own && directed != "true" && directed != "false") {
        return refuse("an <edge> whose directed is \"" + shown(directed) + "\": true or false");
    }
    edge_directed = own ? directed == "true" : edge_default;
    if (std::string why = in.say_directed(edge_directed, line(), edge_directed ? "a directed edge" : "an undirected edge");
        !why.empty()) {
        return why;
    }
    if (!in.g.node(from, 0, &source) || !in.g.node(to, 0, &target)) return in.stopped(line());
    in.g.named(source, line());
    in.g.named(target, line());
    owner = in_edge;
    values.clear();
    return empty ? end_edge() : "";
}

// An undirected edge of a digraph (--directed on a file of both) is its two
// arcs, each with the edge's values.
std::string graphml::end_edge() {
    owner = none;
    const bool both_ways = in.g.kind == chain_kind::directed && !edge_directed;
    bool any = false;
    for (int turn = 0; turn < (both_ways ? 2 : 1); ++turn) {
        bool kept;
        if (!in.g.pair(turn ? target : source, turn ? source : target, in.out, &kept)) return in.stopped(line());
        for (auto& [k, value] : values) {
            if (!k->edge || !k->known) continue;
            any = true;
            k->given = element;
            if (std::find(dropped.begin(), dropped.end(), k->name) == dropped.end()) dropped.push_back(k->name);
            if (k->edge_column >= 0 && kept &&
                !in.g.put(in.g.edge_columns[std::size_t(k->edge_column)], in.g.edges.size() - 1, value)) {
                return in.stopped(line());
            }
        }
        for (const std::string& id : key_order) {
            key_info& k = keys[id];
            if (k.edge_column >= 0 && k.has_default && k.given != element && kept &&
                !in.g.put(in.g.edge_columns[std::size_t(k.edge_column)], in.g.edges.size() - 1, k.default_value)) {
                return in.stopped(line());
            }
        }
    }
    edges_with_data += any;
    return "";
}

std::string graphml::element_begins() {
    const std::string name = reinterpret_cast<const char*>(xmlTextReaderConstLocalName(x));
    const bool empty = xmlTextReaderIsEmptyElement(x) == 1;
    if (name == "data") {
        const std::string id = attribute(x, "key");
        const auto found = keys.find(id);
        if (found == keys.end()) return refuse("<data> of the key \"" + shown(id) + "\", which no <key> declares");
        if (owner == in_node || owner == in_edge) {
            data = &found->second;
            text.clear();
            reading_text = !empty;
            if (empty) return keep_value("");
        }
        return "";
    }
    if (name == "default" && owner == in_key) {
        text.clear();
        reading_text = !empty;
        return "";
    }
    if (owner == in_node || owner == in_edge) {
        if (name == "graph") return refuse("a graph nested in a node or an edge: only flat graphs are read");
        return "";  // a port, a description, anything unknown
    }
    ++element;
    if (name == "key") {
        if (std::string why = start_key(); !why.empty()) return why;
        key = &keys[key_order.back()];
        if (!empty) owner = in_key;
        return "";
    }
    if (name == "graph") {
        if (graphs++) return refuse("a second <graph>: a file holds one graph here");
        in_graph = true;
        edge_default = attribute(x, "edgedefault") == "directed";
        graph_line = line();
        return "";
    }
    if (name == "hyperedge") return refuse("a <hyperedge>: only edges of two nodes are read");
    if (!in_graph) return "";
    if (name == "node") return start_node(empty);
    if (name == "edge") return start_edge(empty);
    return "";
}

std::string graphml::element_ends() {
    const std::string name = reinterpret_cast<const char*>(xmlTextReaderConstLocalName(x));
    if (name == "data" && reading_text) {
        reading_text = false;
        return keep_value(text);
    } else if (name == "default" && owner == in_key && reading_text) {
        reading_text = false;
        key->has_default = true;
        key->default_value = text;
    } else if (name == "key" && owner == in_key) {
        owner = none;
    } else if (name == "node" && owner == in_node) {
        return end_node();
    } else if (name == "edge" && owner == in_edge) {
        return end_edge();
    } else if (name == "graph" && owner == none) {
        in_graph = false;
    }
    return "";
}

std::string graphml::run() {
    bool root = false;
    int rc;
    while ((rc = xmlTextReaderRead(x)) == 1) {
        const int type = xmlTextReaderNodeType(x);
        if (type == XML_READER_TYPE_DOCUMENT_TYPE || (type == XML_READER_TYPE_ELEMENT && !root)) {
            if (declares_entities(x)) {
                return format("%s: the file declares XML entities: a GraphML file is read without them", in.path);
            }
        }
        if (type == XML_READER_TYPE_ENTITY_REFERENCE) {
            return refuse(format("a reference to the entity &%s;, which is not read",
                                 reinterpret_cast<const char*>(xmlTextReaderConstName(x))));
        }
        if (type == XML_READER_TYPE_ELEMENT) {
            if (!root) {
                const char* name = reinterpret_cast<const char*>(xmlTextReaderConstLocalName(x));
                if (std::strcmp(name, "graphml") != 0) return refuse(format("expected <graphml>, found <%s>", name));
                root = true;
                continue;
            }
            if (std::string why = element_begins(); !why.empty()) return why;
        } else if (type == XML_READER_TYPE_END_ELEMENT) {
            if (std::string why = element_ends(); !why.empty()) return why;
        } else if (reading_text && (type == XML_READER_TYPE_TEXT || type == XML_READER_TYPE_CDATA ||
                                    type == XML_READER_TYPE_SIGNIFICANT_WHITESPACE || type == XML_READER_TYPE_WHITESPACE)) {
            text += reinterpret_cast<const char*>(xmlTextReaderConstValue(x));
        }
    }
    return rc < 0 ? "!" : "";
}

}  // namespace

// XML's declaration or GraphML's element first, or a comment before the
// element.
bool graphml_head(std::string_view head) {
    const std::string_view lead = lead_of(head);
    return lead.substr(0, 5) == "<?xml" || lead.substr(0, 8) == "<graphml" ||
           (lead.substr(0, 4) == "<!--" && head.find("<graphml") != std::string_view::npos);
}

std::string read_graphml(reading& in) {
    read_as_one_set(in);
    static const bool quiet = (xmlSetExternalEntityLoader(load_nothing), xmlSetGenericErrorFunc(nullptr, say_nothing), true);
    (void)quiet;
    if (std::string why = check_encoding(in); !why.empty()) return why;
    xml_error error;
    xmlTextReaderPtr x = xmlReaderForIO(read_input, nullptr, &in.r, nullptr, nullptr, XML_PARSE_NONET | XML_PARSE_COMPACT | XML_PARSE_BIG_LINES);
    if (!x) return format("cannot read %s: %s", in.path, std::strerror(ENOMEM));
    xmlTextReaderSetStructuredErrorHandler(x, keep_error, &error);
    graphml g(in, x);
    std::string why = g.run();
    xmlFreeTextReader(x);
    if (!in.r.source.error.empty()) return format("cannot read %s: %s", in.path, in.r.source.error.c_str());
    if (why == "!") {
        return error.message.empty() ? format("cannot read %s as GraphML", in.path)
                                     : in.at(std::uint64_t(error.line), "not well-formed XML: " + error.message);
    }
    if (!why.empty()) return why;
    if (!g.graphs) return format("%s: no <graph> in the GraphML file", in.path);
    // A directed graph without edges says so by its edgedefault alone.
    if (g.edge_default && in.direction < 0) {
        if (std::string why = in.say_directed(true, g.graph_line, "edgedefault=\"directed\""); !why.empty()) return why;
    }
    std::uint32_t node;
    std::uint64_t at;
    if (in.g.undeclared_node(&node, &at)) {
        return in.at(at, format("an edge names the node \"%s\", which no <node> declares", shown(in.g.sides[0].texts[node]).c_str()));
    }
    if (g.edges_with_data) {
        std::vector<std::string> said;
        for (const std::string& name : g.dropped) said.push_back(shown(name));
        const std::string names = listed(said);
        if (in.options.keep_columns) {
            in.out.notes.push_back(format("%llu edges carry %s: kept with their edges",
                                          static_cast<unsigned long long>(g.edges_with_data), names.c_str()));
        } else {
            in.out.weighted_edges = g.edges_with_data;
            in.out.dropped_data = names;
        }
    }
    if (std::string why = sides_from_property(in); !why.empty()) return why;
    static const char* const candidates[] = {"name", "label", "_graphml_vertex_id", "id", nullptr};
    const std::string ids = in.g.declarations ? format("the GraphML ids are n0 to n%u", in.g.declarations - 1) : "";
    return names_from_property(in, candidates, g.positional && in.g.declarations > 0, ids);
}

}  // namespace edge_swaps
