#!/usr/bin/env python3
"""Writes the RCDATA resources of vornp1 into packs/stats/resources/.

RCDATA 1 holds the pack's 54 common messages, NUL-terminated, in number
order. Every worksheet function has one description resource (a number or
the function's name in upper case) holding NUL-terminated texts: the name,
the parameter letters, the description and then the function's own error
messages. Run from the repository root after changing a text; the written
files and resources.txt are committed."""
import os

COMMON = [
    "truncated image", "truncated file", "permission denied", "file not found",
    "too many open files", "file i/o error", "not enough memory", "corrupted file",
    "overflow", "corrupted file", "array bounds exceeded", "unrecognized image format",
    "not a packed image matrix", "not a valid GIF file", "error reading GIF header",
    "error reading GIF screen descriptor", "error reading GIF color table",
    "unexpected GIF trailer", "unknown or invalid GIF construct",
    "error reading GIF image descriptor", "error reading GIF control extension",
    "error reading GIF comment extension", "error reading GIF text extension",
    "error reading GIF application extension", "error reading GIF extension",
    "interrupted", "program error: null pointer", "unequal vector dimensions",
    "unequal array dimensions", "argument function error", "must be positive",
    "must be nonnegative", "must be odd integer", "subscript too large", "overflow",
    "must be increasing", "must be vector", "must be scalar", "must be matrix",
    "must be real vector", "must be real scalar", "must be real matrix",
    "unknown probability distribution", "invalid probability value", "out of range",
    "illegal interval", "must have fewer than five factors",
    "must have more than three observations", "loess cannot extrapolate",
    "not converging", "too few elements", "input must be 1 or 2 dimensional",
    "not enough memory", "invalid format",
]
assert len(COMMON) == 54

FIT = ["must be increasing", "need more data points than parameters", "not converging"]
POW2 = ["number of rows must be a power of 2"]
CRLF2 = "\r\n\r\n"

HLS_WRITE = ('An HLS packed matrix written out to a Windows 16 million color bitmap file. '
             'The file is named "file.bmp".')

# (resource id, name, parameter letters, description, own messages)
OTHERS = [
    (10, "stack", "A,B", "Matrix A stacked on top of matrix B.", ["array size mismatch"]),
    (11, "submatrix", "M,nrl,nrh,ncl,nch", "Extracts a submatrix from M.", ["illegal dimensions"]),
    (9, "polyroots", "C", "A vector containing all the complex roots of the polynomial with complex coefficients C.",
     ["degree of the polynomial must be between 1 and 99", "too many iterations"]),
    (4, "cvar", "A,B", "Covariance of the elements in A and B.", []),
    (12, "linfit", "x,y,F", "The coefficients for the linear combination of the functions in F that best fit the x-y data given in the vectors x and y.", FIT),
    (6, "median", "A", "Median of the elements in A.", []),
    (7, "genfit", "x, y, a0, F(x,a)",
     "The parameters for the best fit by the nonlinear function defined by F to the x-y data given in the vectors x and y.  "
     "The vector a0 gives initial guess for the parameters.  F is a vector function of x and the parameters, with the "
     "fitting function in the first element and its derivative with respect to each parameter in the remaining elements.",
     ["vector elements cannot all be the same", "must have more data points than parameters", "singularity", "not converging"]),
    (8, "predict", "v, m, nfut", "A vector of nfut values predicted from the data v using m linear prediction coefficients.",
     ["must be an integer >= 1", "must be less than the number of data points", "program error"]),
    (13, "wave", "v", "The 1-dimensional discrete wavelet transform of v computed using the Daubechies 4-coefficient wavelet filter.", POW2),
    (14, "iwave", "v", "The inverse 1-dimensional discrete wavelet transform of v computed using the Daubechies 4-coefficient wavelet filter.", POW2),
    (15, "corr", "A,B", "Correlation of the elements in A and B.", []),
    (16, "regress", "Mx,vy,n", "The coefficients for the multivariate degree n least squares polynomial fit of the response data vy versus the factors Mx.",
     FIT + ["must be integer"]),
    ("LOESS", "loess", "Mxy,vz,span", "Local regression of vz versus Mxy with neigborhood size parameter span.", []),
    ("SUPSMOOTH", "supsmooth", "vx,vy", "Variable bandwidth smoothing of the scatter plot of vy versus vx.", []),
    ("LSPLINE", "lspline", "Mx,My", "Coefficients of cubic spline with linear ends. Mx is an n x 1 or n x 2 matrix and My is an n x 1 or n x n matrix respectively. The columns of Mx must be in ascending order. Returns a vector vs.", []),
    ("PSPLINE", "pspline", "Mx,My", "Coefficients of cubic spline with parabolic ends. Mx is an n x 1 or n x 2 matrix and My is an n x 1 or n x n matrix respectively. The columns of Mx must be in ascending order. Returns a vector vs.", []),
    ("CSPLINE", "cspline", "Mx,My", "Coefficients of cubic spline with cubic ends. Mx is an n x 1 or n x 2 matrix and My is an n x 1 or n x n matrix respectively. The columns of Mx must be in ascending order. Returns a vector vs.", []),
    ("INTERP", "interp", "vs,Mx,My,x",
     "Interpolated value from the coefficients vs.  The vector vs is the output of one of the functions lspline, pspline, cspline, loess or regress.  "
     "The matrices Mx and My are the data inputs to that function and x is a 1 x n vector specifying the value at which to evaluate the interpolating function.", []),
    ("KSMOOTH", "ksmooth", "vx,vy,bw", "Gaussian kernel smoothing with bandwidth bw of the scatter plot of vy versus vx.", []),
    (38, "READBMP", "im", "Reads the BMP file im as a greyscale image.", []),
    (18, "WRITEBMP", "M", "Writes the matrix M as a greyscale image in a Windows BMP format.", []),
    (19, "READRGB", "im", "Reads the BMP file im as an RGB color image into a matrix.", []),
    (21, "READ_RED", "F", "A matrix representing the RGB red values of the color image file F", []),
    (23, "READ_GREEN", "F", "A matrix representing the RGB green values of the color image file F", []),
    (22, "READ_BLUE", "F", "A matrix representing the RGB blue values of the color image file F", []),
    (20, "WRITERGB", "M", "Writes the mx3n matrix M as an RGB color image in Windows BMP format.", []),
    ("VAR", "var", "A", "Variance of the elements in A.", []),
    ("STDEV", "stdev", "A", "Standard deviation of the elements in A.", []),
    ("MEDSMOOTH", "medsmooth", "v,n", "The running median-of-n smoothing of the data vector v.", ["must be less than number of data points"]),
    (24, "READ_HLS", "F", "A packed matrix of HLS values for the image file F. The returned matrix is actually 3 matrices (H,L,S) packed side by side and represents the Hue, Saturation and Lightness values based on the Ostwald color model.", []),
    (25, "READ_HLS_HUE", "F", "A matrix representing the HLS hues of the image file F. The returned matrix contains the Hue values based on the Ostwald color model.", []),
    (26, "READ_HLS_LIGHT", "F", "A matrix representing the HLS Lightness of the image file F. The returned matrix contains the Lightness values based on the Ostwald color model.", []),
    (27, "READ_HLS_SAT", "F", "A matrix representing the HLS Saturation of the image file F. The returned matrix contains the Saturation values based on the Ostwald color model.", []),
    (28, "READ_HSV", "F", "A packed matrix of HSV values for the image file F. The returned matrix is actually 3 matrices (H,S,V) packed side by side and represents the Hue, Saturation and Value values based on the Smith's HSV color model.", []),
    (29, "READ_HSV_HUE", "F", "A matrix representing the HSV hues of the image file F. The returned matrix contains the Hue values based on Smith's HSV color model.", []),
    (30, "READ_HSV_VALUE", "F", "A matrix representing the HSV Value of the image file F. The returned matrix contains the Value values based on Smith's HSV color model.", []),
    (31, "READ_HSV_SAT", "F", "A matrix representing the HSV Saturation of the image file F. The returned matrix contains the Saturation values based on Smith's HSV color model.", []),
    (32, "WRITE_HLS", "file", HLS_WRITE, []),
    (33, "WRITE_HSV", "file", HLS_WRITE.replace("HLS", "HSV"), []),
    (37, "Var", "A", "The unbiased sample variance of the data vector v. " + CRLF2, ["too few elements"]),
    (36, "Stdev", "A", "The square root of the unbiased sample variance of the data vector v. " + CRLF2, ["too few elements"]),
    (17, "READ_IMAGE", "im", "Reads the BMP file im as a greyscale image.", []),
]

# (suffix, parameter names after the point, phrase, article, d-description)
DISTRIBUTIONS = [
    ("norm", "m,sd", "normal distribution with mean m and standard deviation sd", "a",
     "The probability of selecting the value x from the normal distribution with mean m and standard deviation sd."),
    ("beta", "s1,s2", "beta distribution with shape parameters s1 and s2", "a",
     "The probability of selecting the value x of the beta distribution with shape parameters s1 and s2."),
    ("binom", "sz,prob", "binomial distribution with size sz and probability of success prob", "a",
     "The probability of selecting a value x from the binomial distribution with size sz and probability of success prob."),
    ("cauchy", "l,s", "Cauchy distribution with location l and scale s", "a",
     "The probability of selecting a value x from  the Cauchy distribution with location l and scale s."),
    ("chisq", "df", "Chi squared distribution with df degrees of freedom", "a",
     "The probability of selecting a value x from a Chi squared distribution with df degrees of freedom."),
    ("exp", "r", "exponential distribution with rate of decay r", "an",
     "The probability of selecting a value x from the exponential distribution with  rate of decay r."),
    ("F", "df1,df2", "F distribution with degrees of freedom df1 and df2", "an",
     "The probability of selecting the value x from the F distribution with degrees of freedom df1 and df2."),
    ("gamma", "s", "Gamma distribution with shape parameter s", "a",
     "The probability of selecting the value x of the Gamma distribution with shape parameter s."),
    ("geom", "prob", "geometric distribution with probability prob", "a",
     "The probability of selecting the value x from the geometric probability distribution with probability prob."),
    ("lnorm", "m,sd", "lognormal distribution with mean m and standard deviation sd", "a",
     "The probability that a value at x of the lognormal probability distribution with mean m and standard deviation sd."),
    ("logis", "l,s", "logistic distribution with location l and scale s", "a",
     "The probability of selecting a value x from  the logistic distribution with location l and scale s."),
    ("nbinom", "sz,prob", "negative binomial distribution with size sz and probability of failure prob", "a",
     "The probability of selecting a value x from the negative binomial distribution with size sz and probability of failure prob."),
    ("pois", "lambda", "Poisson distribution with mean and standard deviation lambda", "a",
     "The probability of selecting a value x from the Poisson distribution with mean and standard deviation lambda."),
    ("t", "df", "Student's t distribution with df degrees of freedom", "",
     "The probability of selecting a value x from Student's t distribution with df degrees of freedom."),
    ("unif", "min,max", "uniform distribution with minimum min and maximum max", "a",
     "The probability of selecting a value x from the uniform probability distribution with maximum max and minimum min."),
    ("weibull", "s", "Weibull distribution with shape parameter s", "a",
     "The probability that a value at x of the Weibull distribution with shape parameter s."),
]


def texts(*parts):
    return b"".join(p.encode("latin-1") + b"\0" for p in parts)


def main():
    out = os.path.join("packs", "stats", "resources")
    os.makedirs(out, exist_ok=True)
    manifest = ["# Written by tools/stats_resources.py: TYPE ID FILE.",
                "# The 54 common messages.", "RCDATA 1 common.bin",
                "# One description resource per worksheet function."]

    def put(rid, body, fname=None):
        if fname is None:
            fname = ("r%03d.bin" % rid) if isinstance(rid, int) else (rid.lower() + ".bin")
        with open(os.path.join(out, fname), "wb") as f:
            f.write(body)
        manifest.append("RCDATA %s %s" % (rid, fname))

    put(1, texts(*COMMON), "common.bin")
    manifest.pop()  # RCDATA 1 is listed above
    for rid, name, params, desc, msgs in OTHERS:
        put(rid, texts(name, params, desc, *msgs))
    for suffix, pars, phrase, article, ddesc in DISTRIBUTIONS:
        art = (article + " ") if article else ""
        kinds = {
            "r": ("n," + pars, "n independent random numbers from %s%s." % (art, phrase)),
            "p": ("q," + pars, "The probability that a value from %s%s will be less than q." % (art, phrase)),
            "q": ("p," + pars, "The value q such that there is a probability p that a sample from %s%s will be less than q."
                  % (art, phrase)),
            "d": ("x," + pars, ddesc),
        }
        for k in "rpqd":
            name = k + suffix
            params, desc = kinds[k]
            put(name.upper(), texts(name, params, desc))
    with open(os.path.join(out, "resources.txt"), "w") as f:
        f.write("\n".join(manifest) + "\n")


if __name__ == "__main__":
    main()
