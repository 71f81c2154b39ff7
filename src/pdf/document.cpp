// Placeholder until the PDF layer lands.
