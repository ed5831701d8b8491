# Turns the headers' plain comments into Doxygen comments while Doxygen
# reads them: the opening block of a file describes the file, a comment
# above a declaration documents it, a comment after a member on the same
# line documents that member. Section rulers ("// --- Parse table ---")
# stay plain.
1s,^// ,/// \\file\n/// ,
1s,^/\* ,/** \\file\n * ,
s,^\( *\)// ---.*$,,
s,^\( *\)// ,\1/// ,
s,^\( *\)//$,\1///,
s,^\( *\)/\* ,\1/** ,
s,\([;,]\) *// ,\1  ///< ,
s,\([;,]\) */\* ,\1  /**< ,
