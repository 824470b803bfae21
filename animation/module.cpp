// VRNAVI95's module: every export lives in vrnavi95_core.
