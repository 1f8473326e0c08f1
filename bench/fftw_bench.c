/* FFTW reference for bench/fundora_compare.py: forward complex and real
 * transforms of orders 10 to 16 with estimate-mode plans, out of place.
 * Built and run by the script only; never linked into the product.
 * Prints one line per transform: "fftw_c <order> <seconds per call>". */
#include <fftw3.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

/* Best of five runs of at least 0.2 s each. */
static double time_plan(fftw_plan p) {
  int reps = 1;
  double best = 1e30;
  for (;;) {
    double t0 = now();
    for (int i = 0; i < reps; ++i) fftw_execute(p);
    if (now() - t0 > 0.2) break;
    reps *= 2;
  }
  for (int run = 0; run < 5; ++run) {
    double t0 = now();
    for (int i = 0; i < reps; ++i) fftw_execute(p);
    double t = (now() - t0) / reps;
    if (t < best) best = t;
  }
  return best;
}

int main(void) {
  for (int order = 10; order <= 16; ++order) {
    int n = 1 << order;
    fftw_complex* in = fftw_malloc(sizeof(fftw_complex) * n);
    fftw_complex* out = fftw_malloc(sizeof(fftw_complex) * n);
    double* rin = fftw_malloc(sizeof(double) * n);
    for (int i = 0; i < n; ++i) {
      in[i][0] = rand() / (double)RAND_MAX;
      in[i][1] = rand() / (double)RAND_MAX;
      rin[i] = rand() / (double)RAND_MAX;
    }
    fftw_plan pc = fftw_plan_dft_1d(n, in, out, FFTW_FORWARD, FFTW_ESTIMATE);
    fftw_plan pr = fftw_plan_dft_r2c_1d(n, rin, out, FFTW_ESTIMATE);
    printf("fftw_c %d %.9g\n", order, time_plan(pc));
    printf("fftw_r %d %.9g\n", order, time_plan(pr));
    fftw_destroy_plan(pc);
    fftw_destroy_plan(pr);
    fftw_free(in);
    fftw_free(out);
    fftw_free(rin);
  }
  return 0;
}
