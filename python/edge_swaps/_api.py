"""sample() and study() over the engine, and the study's record.

A run is a job (the graph read by _inputs, the options as the program takes them) and the engine's
run of its chains, waited for without the GIL (_engine.cpp).  The options are one table (OPTIONS): a
new option of the engine's is a row there and one in _engine.cpp's job_options.
"""
import atexit
import dataclasses
import math
import numbers
import secrets
import signal
import threading
import uuid
import warnings
import weakref

import numpy as np

from . import _engine, _inputs


def _swaps(value):
    if value is None:
        return {}
    if isinstance(value, str):
        if value != "auto":
            raise ValueError("swaps is a count of trials a sample, or 'auto', got %r" % value)
        return {"automatic": True}
    return {"swaps": value}


def _real(name, value):
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError("%s must be a number, got %r" % (name, value))
    return float(value)


# The engine's options from the keywords, with the program's defaults (None: the program's default:
# chains that mix with more than one sample, else 10 trials an edge; the chains and the gap the engine
# picks; the cores the process may use; the representation the plan picks).
OPTIONS = {
    "seed": lambda v: {"seed": v},
    "swaps": _swaps,
    "chains": lambda v: {} if v is None else {"chains": v},
    "gap": lambda v: {} if v is None else {"gap": _real("gap", v)},
    "threads": lambda v: {"threads": 0 if v is None else v},
    "representation": lambda v: {"representation": v},
    "prefetch": lambda v: {"prefetch": v},
}

OUTPUTS = ("graph", "edges")

# What a summary says instead of a z, where it has none (the program's JSON has a note there too).
NOTES = {
    "constant": "does not vary over the samples",
    "one_sample": "the spread (sd, z) is undefined with one sample; give samples=2 or more",
    "not_defined": "not defined on this graph or a sample",
}


@dataclasses.dataclass
class Work:
    """Everything a job is made from, on this process or a Dask worker's."""
    graph: _inputs.Graph
    options: dict    # the engine's (OPTIONS' values, samples and the named statistics)
    callables: list  # (name, function) pairs
    output: str      # what a callable and a sample are given: "graph" (the input's type) or "edges"
    token: str       # the work's own name, for a worker's cache

    def job(self):
        g = self.graph
        return _engine.Job(g.kind, g.nodes, g.n1, g.edges, self.options)

    def convert(self, edges):
        return self.graph.rebuild(edges) if self.output == "graph" else edges


def _work(graph, kind, nodes, samples, statistics, output, options, model):
    if output not in OUTPUTS:
        raise ValueError("output is 'graph' (the input's type) or 'edges' (NumPy (E, 2) arrays), got %r" % (output,))
    g = _inputs.read(graph, kind, nodes)
    for note in g.notes:
        warnings.warn("input: " + note, stacklevel=3)
    named, callables = _statistics(statistics)
    engine = {"samples": samples, "statistics": named}
    for name, value in options.items():
        engine.update(OPTIONS[name](value))
    engine.update(_null_model(graph, g, **model))
    if model["connected"] and options["swaps"] is None and samples > 1:
        engine["swaps"] = 10 * len(g.edges)
        warnings.warn("swaps: connected takes independent chains, not swaps='auto': each sample its own chain of "
                      "10E = %d trials (swaps=S for more)" % engine["swaps"], stacklevel=3)
    return Work(g, engine, callables, output, uuid.uuid4().hex)


# --- the null model beyond the degrees, in the caller's numbering (_engine.cpp's top) ---

def _null_model(graph, g, connected, blocks, fixed, forbidden, keep_mutual):
    """The engine's options of the null model: the blocks a caller node, the pairs, and the nodes'
    labels for the engine's messages where the input has keys of its own."""
    engine = {"connected": bool(connected), "keep_mutual": bool(keep_mutual)}
    if blocks is not None:
        engine["blocks"] = _blocks(graph, g, blocks)
    for name, pairs in (("fixed", fixed), ("forbidden", forbidden)):
        if pairs is not None:
            engine[name] = _pairs(g, name, pairs)
    if fixed is not None or forbidden is not None:
        engine.update(_labels(g))
    return engine


def _labels(g):
    """Each caller node's name in the engine's messages, where it is not its caller number: its key,
    its position, or an edge array's two-mode side two's own number."""
    if g.keys is not None:
        return {"labels": [str(g.keys[p]) for p in _positions(g)]}
    if g.order is not None:
        return {"labels": [str(p) for p in g.order]}
    if g.kind == "two-mode":
        return {"labels": [str(v) for v in range(g.n1)] + [str(x) for x in range(g.nodes - g.n1)]}
    return {}


def _positions(g):
    """Each caller node's position among the input's nodes."""
    return np.arange(g.nodes) if g.order is None else g.order


def _blocks(graph, g, blocks):
    """Each caller node's block, numbered in order of first appearance, from a sequence in the
    input's node order or the name of a node attribute."""
    values = _node_attribute(graph, g, blocks) if isinstance(blocks, str) else list(blocks)
    if len(values) != g.nodes:
        raise ValueError("blocks: a block a node, %d of them, got %d" % (g.nodes, len(values)))
    numbers = {}
    return np.array([numbers.setdefault(values[p], len(numbers)) for p in _positions(g)], dtype=np.uint32)


def _node_attribute(graph, g, name):
    """The node attribute's values by position (None where a node has none), as the program reads a
    node property of its input."""
    values = None
    if _inputs.NetworkX.takes(graph):
        values = [graph.nodes[v].get(name) for v in g.keys]
    elif _inputs.GraphTool.takes(graph) and name in graph.vp:
        values = [graph.vp[name][v] for v in graph.vertices()]
    elif _inputs.IGraph.takes(graph) and name in graph.vs.attributes():
        values = graph.vs[name]
    if values is None or all(v is None for v in values):
        raise ValueError("blocks=%r names no node attribute of the input: give a block a node, in the input's node "
                         "order" % name)
    missing = [p for p, v in enumerate(values) if v is None]
    if missing:
        raise ValueError('blocks: node "%s" has no %s' % (g.keys[missing[0]] if g.keys else missing[0], name))
    return values


def _pairs(g, what, pairs):
    """The pairs, given as the input's node keys (an edge array's: its own numbering), in the caller's
    numbering; a two-mode pair in either order."""
    pairs = list(pairs)
    if g.keys is None and g.order is None:
        out = np.array(pairs, dtype=np.int64).reshape(-1, 2)
        ends = (g.n1, g.nodes - g.n1) if g.kind == "two-mode" else (g.nodes, g.nodes)
        bad = np.flatnonzero((out < 0).any(axis=1) | (out >= ends).any(axis=1))
        if len(bad):
            raise ValueError("%s: the pair %s %s names no node of the input" % (what, *out[bad[0]]))
        return out.astype(np.uint32)
    position = {key: p for p, key in enumerate(g.keys)} if g.keys is not None else None
    caller = np.empty(g.nodes, dtype=np.int64)
    caller[_positions(g)] = np.arange(g.nodes)
    out = np.empty((len(pairs), 2), dtype=np.int64)
    for i, pair in enumerate(pairs):
        u, v = pair
        for j, key in enumerate((u, v)):
            p = position.get(key) if position is not None else key if 0 <= key < g.nodes else None
            if p is None:
                raise ValueError('%s: the pair %s %s: no node labelled "%s" in the input' % (what, u, v, key))
            out[i, j] = caller[p]
        if g.kind == "two-mode":
            a, b = sorted(out[i])
            if (a < g.n1) == (b < g.n1):
                raise ValueError("%s: the pair %s %s joins two nodes of one side" % (what, u, v))
            out[i] = a, b - g.n1
    return out.astype(np.uint32)


def _statistics(statistics):
    """The program's statistics by name, and the callables by theirs: a callable is named by its
    __name__, or given as a (name, callable) pair."""
    if isinstance(statistics, str):
        statistics = [statistics]
    named, callables, names = [], [], set()
    for s in statistics:
        if isinstance(s, str):
            name = s
            named.append(s)
        else:
            name, f = s if isinstance(s, tuple) else (getattr(s, "__name__", None), s)
            if not callable(f) or not isinstance(name, str):
                raise TypeError("a statistic is a name, a callable or a (name, callable) pair, got %r" % (s,))
            callables.append((name, f))
        if name in names:
            raise ValueError("statistics: %s is named twice" % name)
        names.add(name)
    return named, callables


def _seed(seed):
    """The seed given, or one drawn from the system's entropy, as the program draws it."""
    return secrets.randbits(64) if seed is None else seed


# --- runs: Ctrl-C stops them wherever Python is when it comes ---

_live = weakref.WeakSet()


def _interrupted(signum, frame):
    for run in list(_live):
        run.stop()
    signal.default_int_handler(signum, frame)


def _on_main_thread():
    return threading.current_thread() is threading.main_thread()


def _start(job, first, end, graphs):
    """The chains [first, end) of the job, started: stopped by Ctrl-C even while Python runs the
    caller's code between two samples (SIGINT's default handler wrapped while runs are live)."""
    run = job.run(first, end, graphs)
    _live.add(run)
    if _on_main_thread() and signal.getsignal(signal.SIGINT) is signal.default_int_handler:
        signal.signal(signal.SIGINT, _interrupted)
    return run


def _finish(run):
    run.close()
    _live.discard(run)
    if not _live and _on_main_thread() and signal.getsignal(signal.SIGINT) is _interrupted:
        signal.signal(signal.SIGINT, signal.default_int_handler)


@atexit.register
def _stop_all():
    for run in list(_live):
        run.close()


def run_chains(work, job, first, end):
    """The chains [first, end): each sample's row in the job, the callables' values (one row a
    sample of the range, a column a callable) and the run's figures."""
    start = job.chain_start(first)
    values = np.zeros((job.chain_start(end) - start, len(work.callables)))
    run = _start(job, first, end, bool(work.callables))
    try:
        if work.callables:
            while (got := run.next()) is not None:
                k, edges = got
                sample = work.convert(edges)
                for j, (name, f) in enumerate(work.callables):
                    values[k - start, j] = _number(name, f(sample))
        return values, run.figures(), run.mixing()
    finally:
        _finish(run)


def _number(name, value):
    if isinstance(value, (numbers.Real, np.bool_)):
        return float(value)
    raise TypeError("the statistic %s gave %r, not a number" % (name, value))


# --- the public functions ---

def sample(graph, samples=1, *, seed=None, swaps=None, chains=None, gap=None, threads=None, kind=None,
           representation=None, output="graph", nodes=None, prefetch=True, connected=False, blocks=None,
           fixed=None, forbidden=None, keep_mutual=False):
    """Random simple graphs with the degrees of `graph`, by degree-preserving double edge swaps: an
    iterator of `samples` samples in sample order, each as the input's type (its nodes, labels and
    node attributes kept) or, with output="edges", an (E, 2) uint32 NumPy array in the input's node
    numbering.  The options are the program's (edge_swaps --help), with its defaults: `seed` (drawn
    from the system's entropy when None; the iterator's .seed), `swaps` (trials a sample, each sample
    its own chain; "auto": chains that find their burn-in and take a sample every `gap` accepted swaps
    an edge, the default with more than one sample, else 10 trials an edge), `chains` (auto: the
    chains that make the samples; the samples depend on it), `threads` (the cores the process may
    use), `kind`
    ("undirected", "directed", "two-mode"; the graph's own by default), `representation` (a name of
    edge_swaps.representations(); the plan's by default); `nodes` is a NumPy edge array's node count
    (a pair for a two-mode graph).  The samples are made on every core as the iterator is read, a
    few threads' worth ahead; close() or the end of a with block stops the chains.

    The null model keeps more than the degrees with the program's options (docs/python.md):
    `connected` (every sample connected, weakly for a digraph; independent chains of swaps S),
    `blocks` (a block a node in the input's node order, or the name of a node attribute: the edges
    between every two blocks kept), `fixed` and `forbidden` (node pairs, as the input's node keys, that
    every sample keeps or none holds), `keep_mutual` (a digraph's mutual degrees kept)."""
    seed = _seed(seed)
    work = _work(graph, kind, nodes, samples, (), output, dict(seed=seed, swaps=swaps, chains=chains, gap=gap,
                 threads=threads, representation=representation, prefetch=prefetch),
                 dict(connected=connected, blocks=blocks, fixed=fixed, forbidden=forbidden, keep_mutual=keep_mutual))
    return Samples(work, work.job(), seed)


class Samples:
    """The samples of one run, in sample order, made as they are read: never more in memory than a
    few threads' worth, however many the run makes.  .seed repeats the run."""

    def __init__(self, work, job, seed):
        self.seed, self.samples = seed, job.samples
        self._convert = work.convert
        self._run = _start(job, 0, job.chains, True)

    def __iter__(self):
        return self

    def __next__(self):
        if self._run is None:
            raise StopIteration
        got = self._run.next()
        if got is None:
            self.close()
            raise StopIteration
        return self._convert(got[1])

    def close(self):
        """Stops the chains; the samples not read are not made."""
        run, self._run = self._run, None
        if run is not None:
            _finish(run)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def __del__(self):
        self.close()


def study(graph, samples=1, *, statistics=(), seed=None, swaps=None, chains=None, gap=None, threads=None,
          kind=None, representation=None, output="graph", nodes=None, prefetch=True, client=None, parts=None,
          connected=False, blocks=None, fixed=None, forbidden=None, keep_mutual=False):
    """A null-model study: the statistics of `graph` and of each of `samples` samples, and how far
    the observed value lies from the samples' (edge_swaps.Study).  `statistics` lists the program's
    statistics by name (edge_swaps.statistics(); computed in the chains' threads) and Python
    callables, each named by its __name__ or given as a (name, callable) pair, called on the observed
    graph and on each sample in sample order as it is made, with the graph as sample() gives it (the
    input's type, or with output="edges" an edge array), and returning a number.  The other options
    are sample()'s.  With `client`, a dask.distributed Client, the chains are spread over its workers
    in `parts` tasks (by default 4 a worker, at most a chain each), each returning its samples' rows
    only: the same figures as a run here (each worker prepares the same null model from the work).

    As the program does, a study of chains that mix checks them after the samples: where successive
    samples test correlated and no gap was given, the gap is doubled (at most twice) and the samples
    made again, with a warning; the checks' other warnings are warned too, and kept in .warnings."""
    seed = _seed(seed)
    work = _work(graph, kind, nodes, samples, statistics, output, dict(seed=seed, swaps=swaps, chains=chains,
                 gap=gap, threads=threads, representation=representation, prefetch=prefetch),
                 dict(connected=connected, blocks=blocks, fixed=fixed, forbidden=forbidden, keep_mutual=keep_mutual))
    job = work.job()
    observed = work.convert(work.graph.edges)
    observed_values = [_number(name, f(observed)) for name, f in work.callables]
    for grown in range(MAX_GROWTH + 1):
        if client is None:
            values, figures, mixing = run_chains(work, job, 0, job.chains)
            checks = job.check_mixing([mixing])
        else:
            from . import _dask
            values, figures, checks = _dask.run(client, work, job, parts)
        if not (job.automatic and gap is None and checks["correlated"]) or grown == MAX_GROWTH:
            break
        warnings.warn("mixing: %s: the gap doubled to %gE accepted swaps, and the samples made again" %
                      (checks["correlated_what"], 2 * checks["gap"]), stacklevel=2)
        work = dataclasses.replace(work, options=dict(work.options, gap=2 * checks["gap"]), token=uuid.uuid4().hex)
        job = work.job()
    for line in checks["warnings"]:
        warnings.warn("mixing: " + line, stacklevel=2)
    return Study(seed, job, work.callables, observed_values, values, figures, checks)


# The gap's doublings at most, as the program's.
MAX_GROWTH = 2


class Study:
    """A study's result.

    .summary  a statistic's name -> {"observed", "mean", "sd", "z", "p", then the program's JSON's
              table ("above", "below", "p_above", "p_below", "p_interval", "q025", "q975") and
              checks ("lag1", "lag1_p", "ess", "first_z"), and "note" where it has one}, None where
              a figure is not a number; a statistic of several
              values (reciprocity, triad_census, cooccurrence) -> its values' names -> such dicts
    .rows     a NumPy structured array, a record a sample in sample order: "sample", then a field
              a value as the program's --statistics-out columns (counts uint64, ratios float64),
              then a float64 field a callable
    .dataframe  .rows as a pandas DataFrame indexed by sample (pandas needed)
    .seed, .samples, .figures (the representation, threads, trials, accepted swaps, wall time)
    .warnings the checks of mixing's warnings, a line each (the program's report puts them first)
    """

    def __init__(self, seed, job, callables, observed_values, values, figures, checks):
        self.seed, self.samples, self.figures = seed, job.samples, figures
        self.warnings = list(checks["warnings"])
        columns = job.columns
        raw = job.observed
        observed = [int(raw[c]) if count else float(raw[c:c + 1].view(np.float64)[0])
                    for c, (_, _, count) in enumerate(columns)]
        self.summary = {}
        named = zip(columns, observed, job.summaries(), checks["columns"])
        for (name, part, _), value, figures_of, more in named:
            entry = _entry(value, figures_of, more)
            if part:
                self.summary.setdefault(name, {})[part] = entry
            else:
                self.summary[name] = entry
        for j, (name, _) in enumerate(callables):
            self.summary[name] = _entry(observed_values[j], _engine.summarise(observed_values[j], values[:, j]),
                                        job.column_figures(observed_values[j], values[:, j]))
        self.rows = _rows(job, columns, callables, values)

    @property
    def dataframe(self):
        import pandas
        return pandas.DataFrame(self.rows).set_index("sample")

    def __repr__(self):
        lines = ["edge_swaps.Study: the observed graph against %d samples, seed %d" % (self.samples, self.seed)]
        for name, entry in _entries(self.summary):
            lines.append("  %s: observed %s, mean %s, sd %s, z %s, p %s%s" % (
                name, *(_text(entry[k]) for k in ("observed", "mean", "sd", "z", "p")),
                " (%s)" % entry["note"] if "note" in entry else ""))
        return "\n".join(lines)


def _entries(summary):
    for name, entry in summary.items():
        if "observed" in entry:
            yield name, entry
        else:
            yield from ((name + "." + part, e) for part, e in entry.items())


def _text(x):
    return "-" if x is None else "%.6g" % x if isinstance(x, float) else str(x)


def _figure(x):
    return x if math.isfinite(x) else None


def _entry(observed, figures, more):
    """A statistic's summary under the program's JSON keys, in its order: the summary, the table of
    the samples above and below the observed value (where defined), the checks, the note."""
    _, mean, sd, z, p, state = figures
    entry = {"observed": _figure(observed) if isinstance(observed, float) else observed, "mean": _figure(mean),
             "sd": _figure(sd), "z": _figure(z), "p": _figure(p)}
    for key, value in more.items():
        entry[key] = [_figure(v) for v in value] if isinstance(value, tuple) else \
            _figure(value) if isinstance(value, float) else value
    if state in NOTES:
        entry["note"] = NOTES[state]
    return entry


def _rows(job, columns, callables, values):
    names = [name + ("." + part if part else "") for name, part, _ in columns]
    fields = [("sample", "<i8")] + [(n, "<u8" if count else "<f8") for n, (_, _, count) in zip(names, columns)]
    rows = np.zeros(job.samples, dtype=fields + [(name, "<f8") for name, _ in callables])
    rows["sample"] = np.arange(job.samples)
    raw = job.rows(0, job.samples)
    for c, (n, (_, _, count)) in enumerate(zip(names, columns)):
        rows[n] = raw[:, c] if count else raw[:, c].view(np.float64)
    for j, (name, _) in enumerate(callables):
        rows[name] = values[:, j]
    return rows


def representations():
    """The representations a run may use (representation=), as the program's --graph names them."""
    return _engine.representations()


def statistics(kind=None):
    """The program's statistics: a kind -> {name: its one-line definition}, or one kind's."""
    table = {}
    for k, name, definition, _ in _engine.statistics():
        table.setdefault(k, {})[name] = definition
    return table if kind is None else table[kind]
