"""Builds the offline decoder's asset files from the public vPIC database."""
