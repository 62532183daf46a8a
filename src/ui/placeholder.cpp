// removed later
