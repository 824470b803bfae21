# Four 2 x 3 values (all 1s, then 2s, 3s, 4s), each written as the whole of
# /tmp/fileio.csv; the file holds the last one when the run ends.
component src Parvane.Sample.Source
set src Rows 2
set src Columns 3
set src Start 1
set src Count 4
component write Quorbit.FileIOWrite.OCX
set write _FileFilterType 21
set write _FileFilterFileName /tmp/fileio.csv
wire src 0 -> write 0
