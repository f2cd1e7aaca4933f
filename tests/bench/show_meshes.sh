#!/bin/sh
# Prints the mesh files the demo show loads (its set and both characters' parts), as the build's
# bin folder names them, for bench_mesh_load.
samples=Datafiles/samples
echo "$samples/sets/room.obj"
for character in sep30 skin30; do
    grep '^model_' "$samples/characters/$character/char.bm" |
        while read -r key file; do echo "$samples/characters/$character/$file"; done
done
