# tests of imaging
