# Reference values for vornp1's local regression, from R's loess.
# Settings that match vornp1: family "gaussian", degree 2, normalize TRUE,
# surface "interpolate", statistics "approximate", cell 0.2, iterations off
# (gaussian), trace.hat "exact" or "approximate" as named per case.
# Data have no ties, so the split and tie rules of the tree agree.
# Usage: Rscript tools/loess_reference.R > packs/stats/loess/tests/data/loess_reference.txt
emit <- function(name, v) {
  v <- as.numeric(v)
  cat(name, length(v), "\n")
  if (length(v)) cat(sprintf("%.17g", v), sep = "\n")
}
one <- function(label, x, y, span, trace) {
  x <- as.matrix(x)
  f <- loess(y ~ x, span = span, degree = 2, family = "gaussian", normalize = TRUE,
             control = loess.control(surface = "interpolate", statistics = "approximate",
                                     cell = 0.2, trace.hat = trace))
  cat("case", label, "\n")
  emit("span", span)
  emit("exact", trace == "exact")
  emit("x", x)
  emit("y", y)
  emit("fitted", fitted(f))
  emit("trace", f$trace.hat)
  emit("one.delta", f$one.delta)
  emit("two.delta", f$two.delta)
  emit("s", f$s)
  emit("enp", f$one.delta + 2 * f$trace.hat - length(y))
  emit("divisor", f$divisor)
  emit("parameter", f$kd$parameter)
  emit("a", f$kd$a)
  emit("xi", f$kd$xi)
  emit("vert", f$kd$vert)
  emit("vval", f$kd$vval)
  # Evaluation at new points inside the data's range.
  lo <- apply(x, 2, min); hi <- apply(x, 2, max)
  g <- sapply(seq_len(ncol(x)), function(j) lo[j] + (hi[j] - lo[j]) * c(0, 0.13, 0.5, 0.77, 1))
  p <- predict(f, newdata = g)
  emit("points", g)
  emit("predicted", p)
  cat("end\n")
}
set.seed(20270104)
x50 <- runif(50); y50 <- sin(6 * x50) + rnorm(50, sd = 0.2)
x600 <- runif(600, 0, 10); y600 <- cos(x600) + 0.1 * x600 + rnorm(600, sd = 0.3)
x2 <- cbind(runif(100), runif(100, -2, 2)); y2 <- x2[, 1]^2 + sin(x2[, 2]) + rnorm(100, sd = 0.1)
for (tr in c("exact", "approximate")) {
  one(paste0("d1n50", tr), x50, y50, 0.75, tr)
  one(paste0("d1n600", tr), x600, y600, 0.3, tr)
  one(paste0("d2n100", tr), x2, y2, 0.75, tr)
}
# Three predictors: the order of the vertices on a cut plane.
x3 <- cbind(runif(120), runif(120), runif(120)); y3 <- rowSums(x3^2) + rnorm(120, sd = 0.1)
one("d3n120exact", x3, y3, 0.9, "exact")
# Four predictors.
x4 <- matrix(runif(800), 200, 4); y4 <- x4[, 1] * x4[, 2] + cos(3 * x4[, 3]) - x4[, 4]^2 + rnorm(200, sd = 0.05)
one("d4n200exact", x4, y4, 0.9, "exact")
