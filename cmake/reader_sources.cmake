# The engine's frame-exact reader (file → packets → frame index → decoder → cache → display
# pictures), by file, relative to src/media. The engine's library and the reader's fuzz target
# both build from this one list, so a source the reader comes to need reaches both.
set(velmora_reader_sources
  media_error.cpp file_identity.cpp frame_times.cpp cancel_token.cpp user_files.cpp
  ffmpeg_util.cpp demux_source.cpp frame_index.cpp index_store.cpp
  decode_session.cpp deinterlacer.cpp first_picture.cpp frame_cache.cpp picture_converter.cpp
  decode_ahead.cpp clip_reader.cpp picture_series.cpp series_reader.cpp)
