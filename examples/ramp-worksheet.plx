# A ramp (2, 2.5, 3, ...) feeds a worksheet that factors [x 1; 1 x] with
# the matrix pack's cholesky; the sink takes each 2 x 2 factor.
component ramp Quorbit.Rode.VAR
set ramp Start 2
set ramp Step 0.5
component sheet Quorbit.QVVorn
set sheet Document examples/cholesky.vrn
component sink Parvane.Sample.Sink
wire ramp 0 -> sheet 0
wire sheet 0 -> sink 0
