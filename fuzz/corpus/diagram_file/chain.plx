# A source of 2 x 3 values 1, 2, 3, ... doubled on the way to a sink.
component src Parvane.Sample.Source
set src Rows 2
set src Columns 3
set src Start 1
set src Count 4

component double Parvane.Sample.Scale
set double Factor 2

component sink Parvane.Sample.Sink

wire src 0 -> double 0
wire double 0 -> sink 0
