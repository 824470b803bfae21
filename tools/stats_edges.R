#!/usr/bin/env Rscript
# Writes packs/stats/tests/data/edges.csv: vornp1's distribution functions at
# the edges of their ranges (infinite points and parameters, tiny and huge
# shapes) with R's value for each call. Run from the repository root:
#   Rscript tools/stats_edges.R
# Columns: name (the worksheet function), x, a, b (b empty for one-parameter
# functions), value (R's, NaN where R has none), blame: the argument the
# worksheet function blames instead of giving a value, 0 when it gives one.
# vornp1 refuses an infinite parameter (except Student's t degrees of
# freedom, whose limit is the normal law), blaming the first one.

I <- Inf
rows <- list(
  # infinite points
  list("pF", I, 2, 3), list("pF", -I, 2, 3), list("pnorm", I, 0, 1), list("pnorm", -I, 0, 1),
  list("pgamma", I, 2), list("pbeta", I, 2, 3), list("pt", -I, 3), list("ppois", I, 4),
  list("pbinom", I, 5, 0.5), list("pweibull", I, 2), list("plnorm", I, 0, 1), list("pchisq", I, 3),
  list("dnorm", I, 0, 1), list("dgamma", I, 2), list("dF", I, 2, 3), list("dt", -I, 2),
  list("pcauchy", -I, 0, 1), list("plogis", I, 0, 1), list("punif", I, 0, 1), list("pexp", I, 2),
  # infinite parameters
  list("pnorm", 1, I, 1), list("pnorm", 1, -I, 1), list("pnorm", 1, 0, I), list("dnorm", 1, 0, I),
  list("qnorm", 0.3, 0, I), list("punif", 0.5, 0, I), list("punif", 1, -I, 0), list("qunif", 0.5, -I, 0),
  list("pgamma", 1, I), list("pchisq", 1, I), list("ppois", 3, I), list("dpois", 3, I), list("pexp", 1, I),
  list("pweibull", 1, I), list("pbeta", 0.5, I, 1), list("pF", 1, 3, I), list("pcauchy", 1, 0, I),
  list("plnorm", 2, I, 1), list("qlogis", 0.2, 0, I), list("qgamma", 0.5, I), list("qpois", 0.5, I),
  # Student's t with infinite degrees of freedom is the normal law
  list("qt", 0.5, I), list("qt", 0.975, I), list("pt", 1, I), list("dt", 1, I),
  # valid extremes: limits and infinities inside the arithmetic
  list("qweibull", 0.999999, 1e-5), list("qweibull", 0.1, 1e-5), list("qgamma", 0.5, 1e-320),
  list("qF", 0.9, 1, 1e-4), list("qF", 0.1, 1e-4, 1), list("qlnorm", 0.9, 700, 100), list("qlnorm", 0.1, -700, 100),
  list("qt", 0.9, 0.002), list("qt", 0.6, 0.001), list("qt", 0.1, 0.001), list("pt", 1e300, 0.001),
  list("qgamma", 0.9, 1e-8), list("qgamma", 1e-10, 1e-8), list("qgamma", 0.999, 1e-3), list("qchisq", 0.5, 1e-300),
  list("pbeta", 1.2351e-319, 1e-5, 1e-5), list("pbeta", 1e-300, 0.5, 2), list("qbeta", 0.3, 1e-3, 1e-3),
  list("qbeta", 0.5, 1e-3, 5), list("pgamma", 1e12, 1e12), list("pgamma", 1e13, 1e13), list("pchisq", 1e13, 1e13),
  list("ppois", 1e12, 1e12), list("qgamma", 0.3, 1e13), list("qchisq", 0.7, 1e14), list("qpois", 0.3, 1e13),
  list("dgamma", 1e15, 1e15), list("pgamma", 1e300, 1e300))

one <- function(r) {
  name <- r[[1]]; x <- r[[2]]; a <- r[[3]]; b <- if (length(r) > 3) r[[4]] else NA
  law <- substring(name, 2)
  f <- get(paste0(substring(name, 1, 1), if (law == "F") "f" else law))
  args <- if (is.na(b)) list(x, a) else list(x, a, b)
  if (law == "weibull") args <- list(x, a, 1)
  v <- suppressWarnings(do.call(f, args))
  pars <- if (is.na(b)) a else c(a, b)
  bad <- which(!is.finite(pars))
  if (law == "t") bad <- integer(0)
  blame <- if (length(bad)) bad[1] + 1 else 0
  sprintf("%s,%.17g,%.17g,%s,%.17g,%d", name, x, a, if (is.na(b)) "" else sprintf("%.17g", b), v, blame)
}
f <- file("packs/stats/tests/data/edges.csv", "w")
writeLines(c("# Written by tools/stats_edges.R from R's d/p/q functions.",
             paste("# R", R.version$major, R.version$minor, sep = " "),
             "name,x,a,b,value,blame"), f)
writeLines(vapply(rows, one, ""), f)
close(f)
