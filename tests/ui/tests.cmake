# window tests (Qt Test, offscreen)
