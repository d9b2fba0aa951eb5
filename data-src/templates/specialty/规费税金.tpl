@grid TreeList_Tax
@file 专业暂列费用/规费税金/{T}.ZLTAX
@disciplines 1,2,3,4,5,6,7
@set FlagLock=1
@columns 编号|内容|计算公式|费率|变量|内部计算公式|说明
0|1|规费|1.1+1.2||Tax_Gf|Tax_Sbf+Tax_Zfgjj|
1|1.1|社会保险费|分部分项和技术措施项目人工费+机械费|{v:21.24,21.24,25.24,22.38,25.24,22.38,21.24}|Tax_Sbf|Unit_Section_WorkFee+Unit_Section_MachineFee+Unit_Tec_WorkFee+Unit_Tec_MachineFee|养老、失业、医疗、生育、工伤保险费
1|1.2|住房公积金|分部分项和技术措施项目人工费+机械费|{v:4.54,4.54,5.39,4.77,5.39,4.77,4.54}|Tax_Zfgjj|Unit_Section_WorkFee+Unit_Section_MachineFee+Unit_Tec_WorkFee+Unit_Tec_MachineFee|
0|2|税金|分部分项工程费+措施项目费+其他项目费+规费|9|Tax_Zzs|Unit_Section_Total+Unit_Measuer+Unit_Other+Unit_RuleFee|增值税 (一般计税法)
