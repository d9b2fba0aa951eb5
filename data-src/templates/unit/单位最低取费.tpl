@grid TreeList_MStdFee
@file 单位取费模板/最低取费.ZDQF
@set FlagLock=1
@columns 编号|内容|费率|变量|说明
0|1|安全文明施工基本费最低费率(%)||Mon_aqwm_stdf|不低于各专业工程标准费率的 90%
0|2|税金费率(%)|9|Mon_tax_stdf|增值税一般计税法
