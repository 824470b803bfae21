#!/usr/bin/env Rscript
# Writes packs/stats/tests/data/distributions.csv: reference values of the
# density (d), distribution (p) and quantile (q) functions of the sixteen
# distributions of vornp1 over a grid of points and parameters, tails
# included, from R's own d/p/q functions. Run from the repository root:
#   Rscript tools/stats_reference.R
# Columns: kind, dist, x, a, b, value (b is 0 for one-parameter laws).

rows <- list()
add <- function(kind, dist, x, a, b, value) {
  rows[[length(rows) + 1]] <<- data.frame(kind = kind, dist = dist, x = x, a = a, b = b, value = value)
}

P <- c(1e-12, 1e-6, 0.001, 0.05, 0.3, 0.5, 0.77, 0.95, 0.999, 1 - 1e-9)

grid2 <- function(dist, pars, xs, d, p, q, ps = P) {
  for (pr in pars) {
    a <- pr[1]; b <- pr[2]
    for (x in xs(a, b)) {
      add("d", dist, x, a, b, d(x, a, b))
      add("p", dist, x, a, b, p(x, a, b))
    }
    for (pp in ps) add("q", dist, pp, a, b, q(pp, a, b))
  }
}

# normal: far tails on both sides
grid2("norm", list(c(0, 1), c(3, 0.5), c(-2, 10)),
      function(m, s) m + s * c(-38, -20, -8, -3, -1, -0.1, 0, 0.5, 2, 5, 9, 30),
      dnorm, pnorm, qnorm, ps = c(1e-300, 1e-100, 1e-20, P))
grid2("beta", list(c(0.5, 0.5), c(2, 3), c(0.1, 5), c(50, 20), c(1, 1), c(200, 300)),
      function(a, b) c(1e-10, 1e-3, 0.05, 0.3, 0.5, 0.7, 0.95, 0.999),
      dbeta, pbeta, qbeta)
grid2("binom", list(c(10, 0.3), c(100, 0.01), c(1000, 0.5), c(50, 0.9)),
      function(n, p) Filter(function(k) k <= n, c(0, 1, 3, 5, 10, 30, 45, 49, 50, 100, 400, 480, 500, 600, 999)),
      dbinom, pbinom, qbinom, ps = c(0.001, 0.05, 0.3, 0.5, 0.77, 0.95, 0.999))
grid2("cauchy", list(c(0, 1), c(2, 3)), function(l, s) c(-1e10, -1e3, -5, -1, 0, 0.5, 3, 1e6),
      dcauchy, pcauchy, qcauchy)
grid2("lnorm", list(c(0, 1), c(1, 0.25), c(-1, 2)), function(m, s) c(1e-5, 0.1, 0.5, 1, 2, 5, 50, 1e4),
      dlnorm, plnorm, qlnorm)
grid2("logis", list(c(0, 1), c(5, 2)), function(l, s) c(-700, -50, -3, 0, 1, 4, 40, 700),
      dlogis, plogis, qlogis)
grid2("F", list(c(1, 1), c(3, 7), c(10, 50), c(0.5, 200)), function(a, b) c(1e-6, 0.01, 0.3, 1, 2.5, 10, 1e3),
      df, pf, qf)
grid2("nbinom", list(c(1, 0.5), c(5, 0.2), c(30, 0.8), c(3, 0.01)), function(n, p) c(0, 1, 3, 10, 50, 200, 1000),
      dnbinom, pnbinom, qnbinom, ps = c(0.001, 0.05, 0.3, 0.5, 0.77, 0.95, 0.999))
grid2("unif", list(c(0, 1), c(-2, 5)), function(a, b) c(a + 0.001, (a + b) / 2, b - 1e-9),
      dunif, punif, qunif)

grid1 <- function(dist, pars, xs, d, p, q, ps = P) {
  for (a in pars) {
    for (x in xs(a)) {
      add("d", dist, x, a, 0, d(x, a))
      add("p", dist, x, a, 0, p(x, a))
    }
    for (pp in ps) add("q", dist, pp, a, 0, q(pp, a))
  }
}

grid1("chisq", c(0.5, 1, 3, 10, 150), function(df) c(1e-8, 0.01, 0.5, 1, 3, 10, 50, 200, 400),
      dchisq, pchisq, qchisq)
grid1("exp", c(0.5, 1, 20), function(r) c(1e-10, 0.01, 0.5, 1, 5, 30, 100), dexp, pexp, qexp)
grid1("gamma", c(0.05, 0.5, 1, 2.5, 10, 100, 1000), function(s) c(1e-10, 1e-3, 0.1, 1, 2, 5, 10, 30, 100, 800, 1200),
      dgamma, pgamma, qgamma)
grid1("geom", c(0.01, 0.3, 0.9), function(p) c(0, 1, 5, 50, 500), dgeom, pgeom, qgeom,
      ps = c(0.001, 0.05, 0.3, 0.5, 0.77, 0.95, 0.999))
grid1("pois", c(0.5, 3, 7.9, 8, 25.5, 1000), function(l) c(0, 1, 2, 3, 5, 10, 20, 50, 900, 1000, 1100),
      dpois, ppois, qpois, ps = c(0.001, 0.05, 0.3, 0.5, 0.77, 0.95, 0.999))
grid1("t", c(0.5, 1, 2.5, 10, 100), function(df) c(-1e4, -30, -3, -1, -0.1, 0, 0.3, 2, 8, 1e3), dt, pt, qt)
grid1("weibull", c(0.5, 1, 2.5, 10), function(s) c(1e-8, 0.01, 0.5, 1, 1.5, 3, 20),
      function(x, s) dweibull(x, s, 1), function(x, s) pweibull(x, s, 1), function(p, s) qweibull(p, s, 1))

# Large parameters, where densities need the saddle-point forms.
grid2("binom", list(c(1e6, 0.3), c(2e9, 1e-6)), function(n, p) c(0, 1, round(n * p) - 2000, round(n * p), round(n * p) + 3000),
      dbinom, pbinom, qbinom, ps = c(0.001, 0.3, 0.5, 0.999))
grid1("pois", c(1e6, 2.5e7), function(l) c(round(l) - 9000, round(l), round(l) + 9000), dpois, ppois, qpois,
      ps = c(0.001, 0.3, 0.5, 0.999))
grid1("gamma", c(1e5, 3e6), function(s) c(s * 0.99, s, s * 1.01), dgamma, pgamma, qgamma)
grid2("beta", list(c(1000, 2000), c(5e4, 3)), function(a, b) c(a / (a + b) * 0.98, a / (a + b), min(0.999999, a / (a + b) * 1.01)),
      dbeta, pbeta, qbeta)
grid1("t", c(1e4, 1e7), function(df) c(-6, -1, 0.5, 3), dt, pt, qt)
grid2("F", list(c(500, 2000)), function(a, b) c(0.8, 1, 1.2), df, pf, qf)
grid2("nbinom", list(c(1e4, 0.3)), function(n, p) c(23000, 23333, 24000), dnbinom, pnbinom, qnbinom,
      ps = c(0.001, 0.3, 0.5, 0.999))

# Shapes from 1e8 to 1e15 on both sides of the mean, where a series for the
# incomplete gamma function would need millions of terms.
S <- 10^(8:15)
Z <- c(-6, -1, -0.05, 0, 0.3, 2, 5)
PL <- c(1e-10, 0.01, 0.3, 0.5, 0.9, 1 - 1e-8)
grid1("gamma", S, function(s) s + sqrt(s) * Z, dgamma, pgamma, qgamma, ps = PL)
grid1("chisq", S, function(df) df + sqrt(2 * df) * Z, dchisq, pchisq, qchisq, ps = PL)
grid1("pois", S, function(l) round(l + sqrt(l) * Z), dpois, ppois, qpois, ps = PL)

# The normal quantile densely: its start values come from fits on segments.
for (pp in c(10^seq(-300, log10(0.49), length.out = 160), 1 - 10^seq(-15, -0.31, length.out = 60),
             seq(0.3, 0.7, length.out = 41)))
  add("q", "norm", pp, 0, 1, qnorm(pp))

out <- do.call(rbind, rows)
f <- file("packs/stats/tests/data/distributions.csv", "w")
writeLines(c("# Written by tools/stats_reference.R from R's d/p/q functions.",
             paste("# R", R.version$major, R.version$minor, sep = " "),
             "kind,dist,x,a,b,value"), f)
writeLines(sprintf("%s,%s,%.17g,%.17g,%.17g,%.17g", out$kind, out$dist, out$x, out$a, out$b, out$value), f)
close(f)
