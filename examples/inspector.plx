# Two 2 x 3 values (all 1s, then all 2s) shown one after the other by an
# Inspector and collected by a second one into a 3 x 4 matrix, column by column.
component src Parvane.Sample.Source
set src Rows 2
set src Columns 3
set src Start 1
set src Count 2
component show Quorbit.Inspector.OCX
set show Height 2
set show Width 3
component collect Quorbit.Inspector.OCX
set collect Accumulate 1
set collect AccumulateRowFirst 0
set collect AccumulateRows 3
set collect AccumulateCols 4
set collect Height 3
set collect Width 4
wire src 0 -> show 0
wire src 0 -> collect 0
