Anti-portals of s01
Anti-Portal {
((8300.0, 10060.0, 470.0),
(8500.0, 10060.0, 470.0),
(8300.0, 10060.0, 720.0),
(8500.0, 10060.0, 720.0)),
  Reserved: 0
  Reserved: 0
  Reserved: 0
  Reserved: 0
  Reserved: 0
}
Anti-Portal {
((8300.0, 10060.0, 470.0),
(8300.0, 10260.0, 470.0),
(8300.0, 10060.0, 720.0),
(8300.0, 10260.0, 720.0)),
  Reserved: 0
  Reserved: 0
  Reserved: 0
  Reserved: 0
  Reserved: 0
}
Anti-Portal {
((9700.0, 10060.0, 470.0),
(9700.0, 10260.0, 470.0),
(9700.0, 10060.0, 720.0),
(9700.0, 10260.0, 720.0)),
  Reserved: 0
  Reserved: 0
  Reserved: 0
  Reserved: 0
  Reserved: 0
}
Anti-Portal {
((8500.0, 10060.0, 470.0),
(8700.0, 10060.0, 470.0),
(8500.0, 10060.0, 720.0),
(8700.0, 10060.0, 720.0)),
  Reserved: 0
  Reserved: 0
  Reserved: 0
  Reserved: 0
  Reserved: 0
}
Anti-Portal {
((8700.0, 10060.0, 470.0),
(8900.0, 10060.0, 470.0),
(8700.0, 10060.0, 720.0),
(8900.0, 10060.0, 720.0)),
  Reserved: 0
  Reserved: 0
  Reserved: 0
  Reserved: 0
  Reserved: 0
}
Anti-Portal {
((8900.0, 10060.0, 470.0),
(9100.0, 10060.0, 470.0),
(8900.0, 10060.0, 720.0),
(9100.0, 10060.0, 720.0)),
  Reserved: 0
  Reserved: 0
  Reserved: 0
  Reserved: 0
  Reserved: 0
}
Anti-Portal {
((9100.0, 10060.0, 470.0),
(9300.0, 10060.0, 470.0),
(9100.0, 10060.0, 720.0),
(9300.0, 10060.0, 720.0)),
  Reserved: 0
  Reserved: 0
  Reserved: 0
  Reserved: 0
  Reserved: 0
}
Anti-Portal {
((9300.0, 10060.0, 470.0),
(9500.0, 10060.0, 470.0),
(9300.0, 10060.0, 720.0),
(9500.0, 10060.0, 720.0)),
  Reserved: 0
  Reserved: 0
  Reserved: 0
  Reserved: 0
  Reserved: 0
}
Anti-Portal {
((9500.0, 10060.0, 470.0),
(9700.0, 10060.0, 470.0),
(9500.0, 10060.0, 720.0),
(9700.0, 10060.0, 720.0)),
  Reserved: 0
  Reserved: 0
  Reserved: 0
  Reserved: 0
  Reserved: 0
}
