# R's survival package on data shaped like bench_survival's (10 groups x 10,000 subjects,
# exponential deaths with the hazard rising by group, uniform censoring), for the comparison with
# BM_cal_kmf_pvals and BM_kmf_plot_with_bands. Best of three. Run: Rscript bench/survival_r.R
# (needs Debian's r-cran-survival; Kalvora never does).
suppressMessages(library(survival))
set.seed(20240501)
groups <- 10; per <- 10000
g <- rep(0:(groups - 1), times = per)
died <- ceiling(rexp(length(g), 0.002 * (1 + 0.1 * g)))
cens <- ceiling(runif(length(g), 1, 1500))
time <- pmin(died, cens); event <- as.integer(died <= cens)
fit_km <- function() survfit(Surv(time, event) ~ g, conf.type = "log-log")
run <- function() {
  p <- c()
  for (a in 0:(groups - 2)) for (b in (a + 1):(groups - 1)) {
    keep <- g == a | g == b
    d <- survdiff(Surv(time[keep], event[keep]) ~ g[keep])
    p <- c(p, pchisq(d$chisq, 1, lower.tail = FALSE))
  }
  length(p)
}
best_of_three <- function(f) { best <- Inf; for (i in 1:3) best <- min(best, system.time(f())[["elapsed"]]); best * 1000 }
cat(sprintf("R survival, 10 groups x 10,000: 45 pairwise log-rank tests %.0f ms; KM fit with log-log bounds %.0f ms\n",
            best_of_three(run), best_of_three(fit_km)))
