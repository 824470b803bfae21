#!/usr/bin/env Rscript
# R's supsmu and runmed on the data of bench/stats_series.cpp. Prints
# "name milliseconds" per case (the best of several runs).
ordinates <- function(n) { i <- 0:(n - 1); sin(i / 100) + 0.5 * ((i * 7919) %% 1000) / 1000 }
best <- function(f, reps = 5) min(sapply(1:reps, function(k) system.time(f())[["elapsed"]])) * 1000
n <- 1e5
x <- (0:(n - 1)) / 100; y <- ordinates(n)
cat("supsmooth/100000", best(function() supsmu(x, y)), "\n")
y <- ordinates(1e6)
for (k in c(11, 101, 1001)) {
  cat(sprintf("medsmooth/1000000/%d", k), best(function() runmed(y, k, endrule = "keep", algorithm = "Turlach")),
      "Turlach\n")
  cat(sprintf("medsmooth/1000000/%d", k), best(function() runmed(y, k, endrule = "keep", algorithm = "Stuetzle")),
      "Stuetzle\n")
}
