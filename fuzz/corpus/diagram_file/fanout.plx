# One source feeding two chains: each wire gets its own copy of each value.
component src Parvane.Sample.Source
set src Step 0.5
set src Count 3
component half Parvane.Sample.Scale
set half Factor 0.5
component negate Parvane.Sample.Scale
set negate Factor -1
component a Parvane.Sample.Sink
component b Parvane.Sample.Sink
wire src 0 -> half 0
wire src 0 -> negate 0
wire half 0 -> a 0
wire negate 0 -> b 0
