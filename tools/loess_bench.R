# R's loess on the data of bench/stats_loess.cpp, with the matching settings
# (degree 2, gaussian, surface "interpolate", statistics "approximate",
# cell 0.2, span 0.75). Prints name/n and the best of five in milliseconds.
frac <- function(v) v - floor(v)
data <- function(n, d) {
  i <- 0:(n - 1)
  a <- frac(i * 0.6180339887498949); b <- frac(i * 1.7320508075688772)
  y <- sin(6 * a) + (if (d == 2) b * b else 0) + 0.3 * frac(i * 1.4142135623730951)
  list(x = if (d == 2) cbind(a, b) else a, y = y)
}
# Best of five; each repetition runs enough fits to last 0.2 s.
best <- function(expr_fun, reps = 5) {
  one <- max(system.time(expr_fun())[["elapsed"]], 1e-4)
  k <- max(1, ceiling(0.2 / one))
  min(sapply(seq_len(reps), function(r) system.time(for (j in seq_len(k)) expr_fun())[["elapsed"]] / k)) * 1000
}
run <- function(name, n, d, trace) {
  dd <- data(n, d)
  x <- dd$x; y <- dd$y
  ms <- best(function() loess(y ~ x, span = 0.75, degree = 2, family = "gaussian",
                              control = loess.control(surface = "interpolate", statistics = "approximate",
                                                      cell = 0.2, trace.hat = trace)))
  cat(sprintf("%s/%d %.3f\n", name, n, ms))
}
run("Exact1", 1000, 1, "exact"); run("Exact1", 10000, 1, "exact")
run("Approximate1", 1000, 1, "approximate"); run("Approximate1", 10000, 1, "approximate")
run("Approximate1", 100000, 1, "approximate")
run("Exact2", 2000, 2, "exact"); run("Approximate2", 2000, 2, "approximate")
