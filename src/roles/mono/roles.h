// Colour roles of the monochrome program: (foreground, background) pairs, or one half.
#pragma once

#define CLR_SCREEN 6, 0
#define CLR_LIST 6, 0
#define CLR_HEADER 6
#define CLR_BAR 0, 15
#define CLR_LEGEND_KEY 14
#define CLR_LEGEND_TEXT 6
#define CLR_FORM 6, 0
#define CLR_FIELD 0, 6
#define CLR_FORM_LEGEND_BG 0
#define CLR_FORM_KEY 14
#define CLR_FORM_KEY_TEXT 6
#define CLR_FIND_LABEL 14, 0
#define CLR_FIND_FIELD 0, 14
#define CLR_HELP 0, 6
#define CLR_HELP_TITLE 6, 0
#define CLR_HELP_LEGEND_BG 6
#define CLR_HELP_KEY 14
#define CLR_HELP_KEY_TEXT 0
#define CLR_PROMPT 6, 14
#define CLR_PROMPT_BOX 14, 14
#define CLR_PROMPT_TEXT 14
#define CLR_MSG_MAIN 14, 0
#define CLR_MSG_FORM 14, 0
