#!/usr/bin/env Rscript
# R's own p and q functions on the arguments of bench/stats_distributions.cpp:
# probabilities (i + 1/2) / 10^5 for q, the quantiles at them for p. Prints
# "name milliseconds" per function (the best of several runs).
n <- 1e5
p <- (seq_len(n) - 0.5) / n
laws <- list(
  norm = list(function(x) pnorm(x, 0, 1), function(p) qnorm(p, 0, 1)),
  beta = list(function(x) pbeta(x, 2, 3), function(p) qbeta(p, 2, 3)),
  binom = list(function(x) pbinom(x, 100, 0.3), function(p) qbinom(p, 100, 0.3)),
  cauchy = list(function(x) pcauchy(x, 0, 1), function(p) qcauchy(p, 0, 1)),
  chisq = list(function(x) pchisq(x, 5), function(p) qchisq(p, 5)),
  exp = list(function(x) pexp(x, 1), function(p) qexp(p, 1)),
  F = list(function(x) pf(x, 5, 10), function(p) qf(p, 5, 10)),
  gamma = list(function(x) pgamma(x, 2.5), function(p) qgamma(p, 2.5)),
  geom = list(function(x) pgeom(x, 0.2), function(p) qgeom(p, 0.2)),
  lnorm = list(function(x) plnorm(x, 0, 1), function(p) qlnorm(p, 0, 1)),
  logis = list(function(x) plogis(x, 0, 1), function(p) qlogis(p, 0, 1)),
  nbinom = list(function(x) pnbinom(x, 5, 0.4), function(p) qnbinom(p, 5, 0.4)),
  pois = list(function(x) ppois(x, 10), function(p) qpois(p, 10)),
  t = list(function(x) pt(x, 5), function(p) qt(p, 5)),
  unif = list(function(x) punif(x, 0, 1), function(p) qunif(p, 0, 1)),
  weibull = list(function(x) pweibull(x, 2, 1), function(p) qweibull(p, 2, 1)))
best <- function(f, arg) {
  times <- sapply(1:5, function(i) system.time(for (k in 1:10) f(arg))[["elapsed"]] / 10)
  min(times) * 1000
}
for (name in names(laws)) {
  f <- laws[[name]]
  x <- f[[2]](p)
  cat(sprintf("p%s %.3f\n", name, best(f[[1]], x)))
  cat(sprintf("q%s %.3f\n", name, best(f[[2]], p)))
}
