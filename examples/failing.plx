# The sink takes two values, then fails on the third: the run stops there.
component src Parvane.Sample.Source
component sink Parvane.Sample.Sink
set sink FailAfter 2
wire src 0 -> sink 0
