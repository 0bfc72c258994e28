/* igraph's degree-preserving rewiring, timed as edge_swaps times its trials.
 *
 *   igraph_rewire [--directed] FILE TRIALS [SEED]
 *
 * Reads the edge list (two node numbers 0..N-1 per line, as edge_swaps
 * --output writes it; with --directed, an arc from the first to the second,
 * and the rewiring keeps every in- and out-degree), then runs igraph_rewire
 * with IGRAPH_REWIRING_SIMPLE (no loops, no multi-edges) twice on copies of
 * the graph: TRIALS / 100 trials and TRIALS trials.  igraph counts trials
 * (attempted swaps, rejected ones included).  Each call builds an adjacency
 * index before its first trial, so its rate includes that; the steady rate is
 * the difference of the two calls' trials over the difference of their CPU
 * times (user + system, getrusage).  Prints one JSON line. */
#include <igraph.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>

static long long cpu_us(void) {
    struct rusage u;
    getrusage(RUSAGE_SELF, &u);
    return (long long)(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000000 + u.ru_utime.tv_usec + u.ru_stime.tv_usec;
}

static long long timed_rewire(const igraph_t *source, igraph_integer_t trials) {
    igraph_t g;
    if (igraph_copy(&g, source) != IGRAPH_SUCCESS) exit(1);
    const long long t0 = cpu_us();
    if (igraph_rewire(&g, trials, IGRAPH_REWIRING_SIMPLE) != IGRAPH_SUCCESS) {
        fprintf(stderr, "igraph_rewire: igraph_rewire failed\n");
        exit(1);
    }
    const long long spent = cpu_us() - t0;
    igraph_destroy(&g);
    return spent;
}

int main(int argc, char **argv) {
    const int directed = argc > 1 && strcmp(argv[1], "--directed") == 0;
    argc -= directed;
    argv += directed;
    if (argc < 3) {
        fprintf(stderr, "usage: igraph_rewire [--directed] FILE TRIALS [SEED]\n");
        return 1;
    }
    FILE *f = fopen(argv[1], "r");
    if (!f) {
        perror(argv[1]);
        return 1;
    }
    const igraph_integer_t trials = strtoll(argv[2], NULL, 10);
    const igraph_integer_t small = trials / 100 > 0 ? trials / 100 : 1;
    igraph_rng_seed(igraph_rng_default(), argc > 3 ? strtoul(argv[3], NULL, 10) : 1);
    igraph_t g;
    if (igraph_read_graph_edgelist(&g, f, 0, directed ? IGRAPH_DIRECTED : IGRAPH_UNDIRECTED) != IGRAPH_SUCCESS) {
        fprintf(stderr, "igraph_rewire: cannot read %s\n", argv[1]);
        return 1;
    }
    fclose(f);
    const long long small_us = timed_rewire(&g, small);
    const long long full_us = timed_rewire(&g, trials);
    const double rate = full_us > 0 ? (double)trials * 1e6 / (double)full_us : 0.0;
    const double steady = full_us > small_us ? (double)(trials - small) * 1e6 / (double)(full_us - small_us) : rate;
    printf("{\"peer\": \"igraph\", \"version\": \"%s\", \"counts\": \"trials\", \"directed\": %s, "
           "\"nodes\": %lld, \"edges\": %lld, "
           "\"trials\": %lld, \"cpu_us\": %lld, \"small_trials\": %lld, \"small_cpu_us\": %lld, "
           "\"trials_per_s\": %.0f, \"steady_per_s\": %.0f}\n",
           IGRAPH_VERSION, directed ? "true" : "false", (long long)igraph_vcount(&g), (long long)igraph_ecount(&g), (long long)trials, full_us,
           (long long)small, small_us, rate, steady);
    igraph_destroy(&g);
    return 0;
}
