# Reads rows 2 and on of /tmp/fileio.csv (written by fileio-write.plx) each
# step and hands the value to a sink.
component read Quorbit.FileIORead.OCX
set read _FileFilterType 21
set read _FileFilterFileName /tmp/fileio.csv
set read StartRow 2
component sink Parvane.Sample.Sink
wire read 0 -> sink 0
