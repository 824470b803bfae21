# Reference values for vornp1's supsmooth, medsmooth and predict from R's
# supsmu, runmed (endrule "keep") and ar.burg. Writes
# packs/stats/tests/data/smoothing.txt: one line per vector,
# "case field value value ...". Usage: Rscript tools/stats_smoothing_reference.R
args <- commandArgs(trailingOnly = FALSE)
here <- dirname(sub("^--file=", "", args[grep("^--file=", args)]))
out <- file(file.path(here, "..", "packs", "stats", "tests", "data", "smoothing.txt"), "w")
cat("# Written by tools/stats_smoothing_reference.R from R's supsmu, runmed and ar.burg.\n", file = out)
cat("#", R.version$major, R.version$minor, "\n", file = out)
put <- function(case, field, v) {
  cat(case, field, sprintf("%.17g", v), "\n", file = out)
}
set.seed(20270104)

# supsmu: strictly increasing x, no ties (the worksheet function refuses them).
sup <- function(case, x, y) {
  s <- supsmu(x, y)
  stopifnot(length(s$x) == length(x))
  put(case, "x", x); put(case, "y", y); put(case, "smooth", s$y)
}
# Two to five points: fewer than one window, quartiles at the ends.
for (n in 2:5) sup(sprintf("supsmu_n%d", n), cumsum(c(0, 1, 0.5, 2, 1)[1:n]), c(1, 3, 2, 5, 4)[1:n])
x <- 1:100; sup("supsmu_sine100", x, sin(x / 10) + rnorm(100, sd = 0.3))
x <- sort(runif(400, 0, 10)); sup("supsmu_random400", x, exp(-x / 3) * cos(2 * x) + rnorm(400, sd = 0.2))
x <- cumsum(runif(57, 0.1, 2)); sup("supsmu_odd57", x, sqrt(x) + rnorm(57, sd = 0.5))
x <- (1:600) / 7; sup("supsmu_step600", x, ifelse(x > 40, 3, 0) + rnorm(600))

# runmed with the ends kept, both algorithms, with ties and with k near n.
med <- function(case, y, k) {
  a <- runmed(y, k, endrule = "keep", algorithm = "Turlach")
  b <- runmed(y, k, endrule = "keep", algorithm = "Stuetzle")
  stopifnot(identical(as.numeric(a), as.numeric(b)))
  put(case, "y", y); put(case, "k", k); put(case, "median", as.numeric(a))
}
med("runmed_k3", rnorm(50), 3)
med("runmed_k11_ties", round(rnorm(300) * 2), 11)
med("runmed_k101", cumsum(rnorm(600)), 101)
med("runmed_k_n_minus_1", rnorm(20), 19)

# ar.burg without the mean removed and at a fixed order, and its forecasts.
burg <- function(case, v, m, nfut) {
  f <- ar.burg(v, aic = FALSE, order.max = m, demean = FALSE)
  p <- predict(f, n.ahead = nfut)$pred
  put(case, "v", v); put(case, "m", m); put(case, "coef", f$ar); put(case, "pred", as.numeric(p))
}
burg("burg_ar2", as.numeric(arima.sim(list(ar = c(0.6, -0.3)), 500)), 2, 10)
burg("burg_ar4", as.numeric(arima.sim(list(ar = c(0.5, 0.2, -0.1, 0.15)), 800)), 4, 25)
burg("burg_sine", sin((1:64) / 3), 6, 30)
close(out)
